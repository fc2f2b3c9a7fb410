#include "kit/console/status_line.h"

#include <malloc.h>
#include <limits>

#include "kit/drivers/line_stack.h"
#include "kit/input/time_keeping.h"
#include "kit/screen/cell_model.h"
#include "kit/session/session_record.h"
#include "kit/state/kit_state.h"
#include "platform/platform.h"
#include "util/formatting.h"

namespace dudazir {

namespace {

constexpr char kBar = '\xB3';  // every field but the countdown starts with this
// Lies below the window that normally ends at row 24, so ordinary output does not scroll it away.
constexpr int kRow = 25;

// Appends Pad(0xB3 + label + value, width): built in place, as the watch
// redraws the line every fiftieth tick.
void AddField(ShortString& s, std::string_view label, std::string_view value, std::size_t width) {
  if (width == 0) return;
  const std::size_t end = s.size() + width;
  s += kBar;
  s += label.substr(0, width - 1);
  if (label.size() < width - 1) s += value.substr(0, width - 1 - label.size());
  if (s.size() < end) s.Append(end - s.size(), ' ');
}

void AddField(ShortString& s, std::string_view text, std::size_t width) { AddField(s, text, {}, width); }

// Goes negative once the caller has idled past the limit: a timeout of 300 with 310 idle seconds
// wraps in unsigned arithmetic and converts back to -10, shown as "T:-10".
ShortString Countdown() {
  // Signed 32-bit arithmetic, wrapping as the field always has rather than overflowing.
  const std::int32_t left = static_cast<std::int32_t>(Host.Config.U16(ConfigRa::inactivity_timeout) -
                                                      static_cast<std::uint32_t>(Input.IdleSeconds));
  ShortString s("T:");
  s += NumToStr(left);
  return PadText(s.view(), 6);
}

ShortString Two(std::int32_t n) { return ZeroPad2(NumToStr(n).view()); }

// The name is a view, possibly into Sys.SystemName, so use it before that string can change.
struct Environment {
  std::string_view name;
  int v1, v2;
};

Environment EnvironmentShown() {
  const int lo = Sys.MultitaskerVersion & 0xFF;
  const int hi = Sys.MultitaskerVersion >> 8;
  switch (Sys.Multitasker) {
    case 0:
      return {Sys.SystemName.empty() ? std::string_view("DOS") : Sys.SystemName.view(), lo, hi};
    case 1:
      return {"Windows", hi, lo};
    case 2:
      return {"OS/2", lo / 10, hi};
    case 3:
      return {"Desqview", hi, lo};
    case 4:
      return {"Topview", hi, lo};
    case 5:
      return {"Windows95", hi, lo};
    default:
      return {"", hi, lo};  // the detection reports no other code
  }
}

// The visible part of the banner; advances it as the drawing count says.
ShortString BannerPart() {
  const Environment env = EnvironmentShown();
  constexpr int kLeadIn = 74;
  ShortString b(kLeadIn, ' ');
  // The caller's terminal first, so that it is in view as soon as the page is.
  b += "CALLER [";
  b += CharsetName(Sys.Stack.charset);
  if (Sys.Stack.setting == Charset::kAuto) b += " probed";
  b += "] MIRROR [";
  b += MirrorName(Sys.Stack.mirror);
  if (Sys.Stack.mirrorAuto) b += " auto";
  b += "]  ";
  b += kBannerCredit;
  b += "  Running Under [";
  b += env.name;
  b += "] Version [";
  b += NumToStr(env.v1);
  b += '.';
  b += NumToStr(env.v2);
  b += "] FREEMEM [";
  b += NumToStr(FreeMemoryBytes());
  b += ']';
  // The first pass starts with the text at the left edge, not behind the
  // blank lead-in: the sysop who turns to this page reads it at once. Later
  // passes creep in from the right.
  if (OwnSysop().BannerPos == 0) OwnSysop().BannerPos = kLeadIn;
  ++OwnSysop().BannerTick;
  if (OwnSysop().BannerTick == 1) ++OwnSysop().BannerPos;
  if (OwnSysop().BannerTick == 35) OwnSysop().BannerTick = 0;
  if (OwnSysop().BannerPos < 1 || OwnSysop().BannerPos >= static_cast<std::int32_t>(b.size())) OwnSysop().BannerPos = 1;
  return b.Substr(static_cast<std::size_t>(Sysop.BannerPos - 1));
}

}  // namespace

std::int32_t FreeMemoryBytes() {
  // The heap's own free blocks: what the door could still allocate without
  // asking the system for more, as the free heap was on the original target.
  const struct mallinfo2 info = ::mallinfo2();
  // Clamped because a larger size would turn negative in the signed 32-bit result.
  constexpr std::size_t kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(info.fordblks > kMax ? kMax : info.fordblks);
}

ShortString StatusPageText(int page) {
  const SessionRecord& r = Host.Record;
  ShortString s;
  if (page < 1 || page > 10) return s;
  if (page == 10) return ShortString(80, ' ');
  s = Countdown();
  switch (page) {
    case 1:
      AddField(s, r.Str(ExitInfo::user_name).view(), 22);
      AddField(s, r.Str(ExitInfo::location).view(), 22);
      // The session's speed: the record's 16-bit field holds no more than
      // 65535, where a drop file gives 115200 and more.
      AddField(s, "Baud:", NumToStr(Session.SessionSpeed).view(), 13);
      AddField(s, "Node:", NumToStr(Session.NodeNumber).view(), 8);
      AddField(s, "WC:", r.U8(ExitInfo::wants_chat) ? "[YES]" : "[NO!]", 9);
      break;
    case 2: {
      AddField(s, "Sec:", NumToStr(r.U16(ExitInfo::security)).view(), 11);
      AddField(s, "Left:", NumToStr(MinutesLeft()).view(), 11);
      ShortString flags("Flags:");
      for (int i = 0; i < 4; ++i) {
        flags += ' ';
        flags += static_cast<char>('A' + i);
        flags += ' ';
        flags += FlagString(r.bytes[static_cast<std::size_t>(ExitInfo::flags.offset + i)]);
      }
      AddField(s, flags.view(), 52);
      break;
    }
    case 3: {
      AddField(s, "Voice:", r.Str(ExitInfo::voice_phone).view(), 21);
      AddField(s, "Data:", r.Str(ExitInfo::data_phone).view(), 21);
      AddField(s, "Calls:", NumToStr(r.S32(ExitInfo::times_on)).view(), 11);
      s += kBar;
      const DateTime now = Plat().clock->Now();
      ShortString date = Two(now.day);
      date += '-';
      date += Two(now.month);
      date += '-';
      date += NumToStr(now.year);
      s += PadText(date.view(), 12);
      std::uint32_t h, m, sec, hs;
      GetTimeOfDay(h, m, sec, hs);
      ShortString time = Two(static_cast<std::int32_t>(h));
      time += ':';
      time += Two(static_cast<std::int32_t>(m));
      time += ':';
      time += Two(static_cast<std::int32_t>(sec));
      s += PadText(time.view(), 8);
      break;
    }
    case 4:
      AddField(s, "DLS:", NumToStr(r.S32(ExitInfo::downloads)).view(), 18);
      AddField(s, "DLK:", NumToStr(r.S32(ExitInfo::download_kb)).view(), 18);
      AddField(s, "UPD:", NumToStr(r.S32(ExitInfo::uploads)).view(), 19);
      AddField(s, "UPK:", NumToStr(r.S32(ExitInfo::upload_kb)).view(), 19);
      break;
    case 5:
      AddField(s, "FIRST:", r.Str(ExitInfo::first_date).view(), 19);
      AddField(s, "BIRTH:", r.Str(ExitInfo::birth_date).view(), 19);
      AddField(s, "SUBDATE:", r.Str(ExitInfo::subscription_date).view(), 19);
      AddField(s, "LASTON:", r.Str(ExitInfo::last_date_on).view(), 18);
      break;
    case 6:
      AddField(s, "ALT:[C]HAT  [J]DOS  [E]DIT  [G]ARBAGE  [L]OCKOUT  [H]ANGUP  [S]ECURITY", 74);
      break;
    case 7: {
      ShortString help("ALT:[R]ECIEVE  [U]PLOAD  [PG-UP/PG-DWN]+-TIME          ");
      help += kBar;
      help += "FREEMEM [";
      help += NumToStr(FreeMemoryBytes());
      help += ']';
      AddField(s, help.view(), 74);
      break;
    }
    case 8:
      AddField(s, BannerPart().view(), 80);
      break;
    case 9:
      AddField(s, "Page Reason:", r.Str(ExitInfo::page_reason).view(), 74);
      break;
  }
  return s;
}

void DrawStatusLine(int page) {
  // Both host records are read below; without them there is nothing to show.
  if (!Host.HostFilesLoaded) return;
  KeepStatusPage(static_cast<std::uint8_t>(page));
  const int stored = Host.Record.U8(ExitInfo::status_line);
  const ShortString text = StatusPageText(stored);
  if (text.empty()) return;
  const std::uint8_t attr =
      stored == 10
          ? 0x0F
          : static_cast<std::uint8_t>(Host.Config.U8(ConfigRa::status_fg) + 16 * Host.Config.U8(ConfigRa::status_bg));
  LocalScreen.PutColourText(1, kRow, attr & 15, attr >> 4, text.view().substr(0, CellModel::kCols));
}

}  // namespace dudazir
