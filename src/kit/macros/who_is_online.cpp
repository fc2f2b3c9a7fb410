/*
 * Replaces the "@USERONk...@" codes with what the node table holds for node k. ExpandWhoIsOnline
 * refreshes the table in Macro from USERON.BBS when it is stale, then passes each node whose
 * prefix stands in the text to ExpandSlot, which replaces that node's codes in place. The first
 * record is node 1, and codes for nodes past the end of the table stay in the text. Values go in
 * shielded, so an "@" in a name begins no code in later steps.
 */
#include "kit/macros/who_is_online.h"

#include <string_view>

#include "kit/drivers/dos_services.h"
#include "kit/drivers/host_paths.h"
#include "kit/drivers/text_reader.h"
#include "kit/macros/macros.h"
#include "kit/state/kit_state.h"
#include "util/formatting.h"
#include "util/string_helpers.h"

namespace dudazir {

namespace {

constexpr int kAttempts = 300;
constexpr std::string_view kFreeName = "FREE FOR A DUDE!";
// Cyan for the free name, then back to bright white: 14 characters not shown.
constexpr std::string_view kFreeScreenName = "\x1b[0;36mFREE FOR A DUDE!\x1b[1;37m";
// Two sequences of seven characters each. ExpandSlot widens the field by this number, so it must
// change whenever the sequences in kFreeScreenName do.
constexpr int kFreeScreenNameHidden = 14;

// Indexed by the status byte, so the order is fixed: 3 gives "In a door".
constexpr std::string_view kStatusTexts[] = {
    "Browsing a menu",
    "Up/down loading",
    "Read/post messages",
    "In a door",
    "Chatting with sysop",
    "Answering question",
    "RTC",
    "New user logon",
};

// Read at most once a second: again whenever the clock shows another second
// (past midnight and after a clock change too).
bool Stale() { return !Macro.NodeTableRead || SecondsOfDay() != Macro.NodeTableTime; }

// Fills as many whole records as the file holds, up to the ten slots.
void ReadNodeTable() {
  // Cleared first, so a file that cannot be opened leaves an empty table and not the old names.
  OwnMacro().NodeCount = 0;
  int error = 0;
  FileHandle file =
      OpenRetrying(SystemFile("USERON.BBS").view(), OpenMode::kRead, kAttempts, RetryPause::kPause, error);
  if (file.IsOpen()) {
    while (Macro.NodeCount < static_cast<int>(Macro.NodeTable.size())) {
      UserOnRecord record;
      // The end, a torn last record or a read error ends the table.
      if (ReadExactly(file, record.bytes) != 0) break;
      OwnMacro().NodeTable[static_cast<std::size_t>(OwnMacro().NodeCount++)] = record;
    }
    file.Close(error);
  }
  // Stamped after a failed open too, so further texts in the same second do not go through the
  // retries again.
  OwnMacro().NodeTableTime = SecondsOfDay();
  OwnMacro().NodeTableRead = true;
}

// The first line of the node's activity file, empty when it cannot be read.
ShortString NodeActivity(int node) {
  const ShortString path = AddBackslash(Host.Config.Str(ConfigRa::userdoes_path).view()) + "USERDOES." + NumToStr(node);
  int error = 0;
  FileHandle file = OpenRetrying(path.view(), OpenMode::kRead, kAttempts, RetryPause::kPause, error);
  if (!file.IsOpen()) return {};
  TextReader reader(std::move(file), TextReader::OnError::kEndOfText);
  ShortString line;
  reader.TakeLine(line, ShortString::kMax, /*lfEndsLine=*/true);
  reader.Close();
  return line;
}

ShortString Disturb(std::uint8_t flags) {
  // Either bit 3 or bit 4 is enough for "ON", whatever the other bits hold.
  if (flags & 0x18) return ShortString("ON");
  return FlagString(flags);
}

void ExpandSlot(ShortString& text, int node, const UserOnRecord& slot) {
  ShortString prefix("@USERON");
  prefix += NumToStr(node);
  const bool free = slot.Str(UserOn::name).empty();
  auto code = [&](std::string_view sub) { return prefix + sub; };
  // A free slot's code is still replaced, by an empty value that its modifiers can pad:
  // "@USERON2CITY20@" becomes 20 blanks.
  auto used = [&](auto valueOf) { return [=] { return free ? ShortString() : ShortString(valueOf()); }; };

  ReplaceShownCodeIfPresent(text, code("NAME").view(),
                            [&] { return free ? ShortString(kFreeName) : slot.Str(UserOn::name); });
  const ShortString screenName = free ? ShortString(kFreeScreenName) : slot.Str(UserOn::name);
  // A used slot's name is not empty, so front() has a character to read. Shielded values count
  // their escape characters towards a given width, and ExtraWidth makes up for that: width 20
  // becomes 34, the 30 characters of the free name and 4 blanks, which shows as 20. It goes back
  // to 0 straight after, or the codes that follow would be padded too wide.
  OwnMacro().ExtraWidth = screenName.front() == '\x1b' ? kFreeScreenNameHidden : 0;
  ReplaceShownCodeIfPresent(text, code("SNAME").view(), [&] { return screenName; });
  OwnMacro().ExtraWidth = 0;
  ReplaceShownCodeIfPresent(text, code("HANDLE").view(),
                            [&] { return free ? ShortString(kFreeName) : slot.Str(UserOn::handle); });
  ReplaceShownCodeIfPresent(text, code("DISTURB").view(), used([&] { return Disturb(slot.U8(UserOn::attribute)); }));
  ReplaceShownCodeIfPresent(text, code("LINE").view(), used([&] { return NumToStr(slot.U8(UserOn::line)); }));
  ReplaceShownCodeIfPresent(text, code("BAUD").view(), used([&] {
                              const std::uint16_t baud = slot.U16(UserOn::baud);
                              return baud == 0 ? ShortString("LOCAL") : NumToStr(baud);
                            }));
  ReplaceShownCodeIfPresent(text, code("CITY").view(), used([&] { return slot.Str(UserOn::city); }));
  ReplaceShownCodeIfPresent(text, code("CALLS").view(), used([&] { return NumToStr(slot.U16(UserOn::calls)); }));
  ReplaceShownCodeIfPresent(text, code("STATUS").view(), used([&] {
                              const std::uint8_t status = slot.U8(UserOn::status);
                              return status < std::size(kStatusTexts) ? ShortString(kStatusTexts[status])
                                                                      : ShortString();
                            }));
  ReplaceShownCodeIfPresent(text, code("DOING").view(), used([&] { return NodeActivity(node); }));
}

}  // namespace

ShortString ExpandWhoIsOnline(std::string_view text) {
  ShortString out(text);
  if (Stale()) ReadNodeTable();
  for (int node = 1; node <= Macro.NodeCount; ++node) {
    ShortString prefix("@USERON");
    prefix += NumToStr(node);
    // "@USERON1" is also found in "@USERON10NAME@"; that costs only a search, as ExpandSlot looks
    // for the full "@USERON1NAME".
    if (FindNoCase(out.view(), prefix.view()) == ShortString::npos) continue;
    ExpandSlot(out, node, Macro.NodeTable[static_cast<std::size_t>(node - 1)]);
  }
  return out;
}

}  // namespace dudazir
