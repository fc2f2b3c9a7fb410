#include "kit/session/session_end.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/drivers/caller_line.h"
#include "kit/drivers/dos_services.h"
#include "kit/drivers/host_paths.h"
#include "kit/drivers/line_stack.h"
#include "kit/drivers/local_screen.h"
#include "kit/input/carrier.h"
#include "kit/input/keys.h"
#include "kit/input/links.h"
#include "kit/input/time_keeping.h"
#include "kit/output/colour_codes.h"
#include "kit/output/emit_text.h"
#include "kit/screen/cell_model.h"
#include "kit/session/session_record.h"
#include "kit/session/sysop_notice.h"
#include "kit/session/system_log.h"
#include "kit/state/kit_state.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/platform.h"
#include "util/formatting.h"
#include "util/string_helpers.h"

namespace dudazir {

namespace {

// Attempts at the node activity file while another node or the host holds it.
constexpr int kNodeFileAttempts = 600;

ShortString NodeActivityFile() {
  return AddBackslash(Session.NodeFilesDir.view()) + "USERDOES." + NumToStr(Session.NodeNumber);
}

// The node activity text as the node list shows it, with the moment it was given.
void KeepNodeActivity(std::string_view text) {
  OwnSession().NodeActivityText = text;
  const DateTime t = Plat().clock->Now();
  OwnSession().NodeActivitySince = DateTimeStamp(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

}  // namespace

void WriteNodeActivity(std::string_view text) {
  if (Input.CarrierLost) return;
  if (!Session.NodeFilesDirKnown) {
    KeepNodeActivity(text);
    return;
  }
  const ShortString name = NodeActivityFile();
  int error = 0;
  const DosPathLookups lookups;  // the name is looked up once for both opens
  {
    // Waits until whoever holds the file lets go of it (or it is not there).
    FileHandle held = OpenRetrying(name.view(), OpenMode::kRead, kNodeFileAttempts, RetryPause::kNone, error);
  }
  FileHandle file = OpenRetrying(name.view(), OpenMode::kCreate, kNodeFileAttempts, RetryPause::kNone, error);
  if (file.IsOpen()) {
    std::string line(text.substr(0, ShortString::kMax));
    line += "\r\n";
    file.Write(line.data(), line.size(), error);
    file.Close(error);
  }
  KeepNodeActivity(text);
}

void CloseSession() {
  if (!Host.HostFilesLoaded) return;
  WriteSessionRecord();
  OwnHost().Record.Clear();
  OwnHost().Config.Clear();
  OwnHost().HostFilesLoaded = false;
}

void KitExit(std::uint8_t code) {
  if (Session.Hooks.BeforeExit) Session.Hooks.BeforeExit();
  if (Session.NodeFilesDirKnown) DeleteFile(NodeActivityFile().view());
  CloseSession();
  LocalScreen.PutColourText(1, 25, 7, 0, ShortString(80, ' ').view());
  EndProgram(code);
}

void RuntimeErrorFor(int code, std::string_view doing, std::string_view file) {
  std::string text = "Runtime error " + std::string(NumToStr(code).view()) + ": cannot ";
  text += doing;
  text += ' ';
  text += file;
  text += ", ";
  text += DosError::Text(code);
  const ShortString line(text);
  LocalScreen.WriteText(line.view());
  LocalScreen.WriteText("\r\n");
  TellSysop(line.view());
  LogForSysop(line.view());
  EndProgram(code);
}

namespace {

// Kept scrambled in the program; Unscramble makes it readable.
// "MOX-DOOR :  door hung up the line"
constexpr std::string_view kHangUpLog =
    "\xFD\xC6\x95\xC2\x8E\x90\xE4\xA5\xD4\xE5\xA0\xB9\xC8\xC0\xA9\x8B\xBC\xA0\x8B\xE8\xD3\xD5\xD8\xBA\x85\xA7\xA6"
    "\xF6\xF0\xD4\x85\xE2\x88";

void LocalLine(std::string_view label, std::string_view value = {}) {
  LocalScreen.WriteText("\xFE");
  LocalScreen.WriteText(label);
  LocalScreen.WriteText(value);
  LocalScreen.WriteText("\r\n");
}

}  // namespace

void CallerGone() {
  WriteNodeActivity("MOX-DOOR, USER LOST CARRIER!");
  Session.Hooks.OnCarrierLost();
}

void AfterCarrierLoss(bool goOn) {
  if (goOn) {
    OwnSession().LocalMode = true;
    return;
  }
  LocalScreen.LocalAttr = 0x0F;
  LocalScreen.ClrScr();
  LocalLine(" Error Carrier Lost");
  LocalLine(" Port ", NumToStr(Session.ComPort).view());
  LocalLine(" Speed ", NumToStr(Session.SessionSpeed).view());
  LocalLine(" Node ", NumToStr(Session.NodeNumber).view());
  KitExit(0);
}

void HangUpCall(std::uint16_t first, std::uint16_t second) {
  const bool announced = first == 0 && second == 0;
  StackEnding(true);
  if (announced) WriteLog(Unscramble(kHangUpLog).view());
  if (Session.LocalMode) {
    if (Host.HostFilesLoaded) {
      CloseSession();
      while (LocalKeyReady()) ReadLocalKey();
      if (announced) {
        LocalScreen.ClrScr();
        LocalScreen.WriteText("ALT-H STUFFED IN KEYBOARD BUFFER\r\n");
        LocalScreen.WriteText("THIS MAY NOT WORK ON EVERY PC/RA VERSION\r\n");
        DelayFixed(3);
      }
      StuffKey(0, 0x23);  // Alt-H, for the host once the door has ended
    }
    KitExit(0);
  }
  PurgeLineInput();
  PurgeLineOutput();
  // A line the host relays is let go as any other, but the caller stays
  // with the host: only the door ends. Said before the line goes, since
  // standard error may be that line (a pty the host relays).
  const bool relayed = Sys.Stack.traits.relayed;
  if (relayed)
    TellSysop("Hang-up on node " + std::to_string(Session.NodeNumber) +
              ": the door ends; the host relays this line and keeps the caller");
  // DTR down for 0.8 seconds. On a line with no modem behind it (a socket,
  // stdio, a pty) this lets the connection go, so the loop below is skipped.
  SetLineDtr(false);
  if (relayed && !LineCarrier()) {
    LocalScreen.LocalAttr = 0x0F;
    LocalScreen.ClrScr();
    LocalLine(" Hang-up: the door has ended");
    LocalLine(" The host relays this line and keeps the caller");
  }
  DelayFixed(80);
  SetLineDtr(true);
  if (LineCarrier()) {
    // Each string sent ends with a carrier check, which ends the door
    // through the carrier-loss path once the modem has let the line go.
    for (int pass = 0; pass < 19; ++pass) {
      PurgeLineInput();
      PurgeLineOutput();
      DelayFixed(50);
      EmitText("+++");
      DelayFixed(150);
      EmitText("ATH0\r\n");
      DelayFixed(150);
    }
  }
  KitExit(0);
}

// Kept scrambled in the program; Unscramble makes them readable.
// "MOX-DOOR :  user time limit reached"
constexpr std::string_view kTimeLimitLog =
    "\xFD\xC6\x95\xC2\x8E\x90\xE4\xA5\xD4\xE5\xA0\xB9\xD9\xDC\xA3\x8B\xBC\xBC\x97\xEB\xD1\xD5\xC1\xA3\xC8\xBA\xBA"
    "\xB3\xA2\xDD\x8D\xEF\x85\x88\xFB";
// "YOUR TIME IS UP!"
constexpr std::string_view kTimeLimitBanner = "\xE9\xC6\x98\xBD\xEA\x8B\xE2\xBA\xB1\xFF\xC9\xCA\x8C\xFA\x96\xD8";

constexpr char kRule = static_cast<char>(196);

// The caller's time is up: the sysop may answer with Backspace for 30 more
// minutes while the notice is shown; otherwise the call ends.
void TimeLimitReached() {
  WriteLog(Unscramble(kTimeLimitLog).view());
  ArmWatch(false);
  StackEnding(true);
  PurgeLineInput();
  PurgeLineOutput();
  ClearScreen();
  DrawTitleBar(2, 0, Unscramble(kTimeLimitBanner).view(), kRule);
  DelayFixed(75);
  while (LocalKeyReady()) {
    if (NextSysopKey() == KeyCode::kBackspace) {
      GiveTime(30);
      while (LocalKeyReady()) NextSysopKey();
      ArmWatch(true);
      StackEnding(false);
      return;
    }
  }
  HangUp(0, 0);
}

void InactivityReached() {
  WriteLog("MOX-DOOR :  user inactivety watchdoc");
  ArmWatch(false);
  StackEnding(true);
  PurgeLineOutput();
  PurgeLineInput();
  ClearScreen();
  DrawTitleBar(2, 0, "WAKE UP!", kRule);
  ArmWatch(true);
  DrainLineOutput();
  HangUp(0, 0);
}

}  // namespace dudazir
