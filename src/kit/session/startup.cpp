#include "kit/session/startup.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "kit/console/cell_model.h"
#include "kit/console/chat.h"
#include "kit/console/console_server.h"
#include "kit/console/console_state.h"
#include "kit/console/presenter.h"
#include "kit/console/renderer.h"
#include "kit/drivers/dos_services.h"
#include "kit/input/carrier.h"
#include "kit/input/input_state.h"
#include "kit/macros/macro_state.h"
#include "kit/macros/macros.h"
#include "kit/output/emit_text.h"
#include "kit/output/output_state.h"
#include "kit/session/drop_file_session.h"
#include "kit/session/host_state.h"
#include "kit/session/session_end.h"
#include "kit/session/session_state.h"
#include "kit/drivers/fossil.h"
#include "kit/drivers/multitasker.h"
#include "kit/drivers/driver_state.h"
#include "util/formatting.h"
#include "util/string_helpers.h"

void ResetKitState() {
  std::vector<ShortString> params = std::move(Session.Params);
  Session = {};
  Session.Params = std::move(params);
  Session.Hooks.OnUserEdit = [] {};
  Session.Hooks.OnChat = [] { Chat(); };
  Session.Hooks.BeforeRun = [] {};
  Session.Hooks.BeforeExit = [] {};
  Session.Hooks.OnHelp = [] { ShowHelp(); };
  Session.Hooks.OnCarrierLost = [] {};
  Session.Hooks.OnIdle = [] {};
  Session.Hooks.OnWho = [](std::int16_t) {};
  Host = {};
  Output = {};
  Input = {};
  Macro = {};
  Sysop = {};
  Renderer = {};
  InstallOutputStage();
  LocalScreen = {};
  const ShortString programDir = Sys.ProgramDir;
  Sys = {};
  Sys.ProgramDir = programDir;  // set once by VideoInit
  StopConsoleServer();
  InvalidatePresentation();
}

void KitInit() {
  ResetKitState();
  DetectMultitasker();
}

void SetProgramParams(int argc, char** argv) {
  Session.Params.clear();
  for (int i = 1; i < argc; ++i) Session.Params.emplace_back(argv[i]);
}

namespace {

// The help lines, kept scrambled so that they do not stand readable in the
// program file; each is unscrambled just before it is written.
const char* const kHelpLines[10] = {
    "\xF4\xDC\x89\xAE\x90\x96\xF9\xD7\x90\xB0\xEF\xEB\x8C\xC4\xAF\x8D\xBC\xE5\xDE\xE5\xDB\x98\xC0\xAB"
    "\xCB\xB7\xEE\xFF\xB9\xD6\x89\xAC\x9E\x9A\xF6\xFB\xD9\xA0\x8C\xFE",
    "\x90\xA9\xE2\xAD\xF6\xAC\xDB\x92\x91\xBB\xBE\xB9\x8C\x8F\xB2\x91\xF9\xE8\x9D\xE7\xD8\x99\xC8\xB8"
    "\x82\xA0\xEE\xFF\xB9\xD6\x89\xAC\x9E\x9D\xFA\xEA\xDE\xE8\x80\xE3\x98\xBF\x8F\xED\xD2\xEF\xA9\x85"
    "\xC6\x83\xEC\xEC\xF4\xD7\x84\xCB\xB4\xB9\x9C\xDF\xD4\xF6\xAE\x84\xB5\xB6\xE6\x8B\xB0\xCF\xC2",
    "\x90\xA9\xE2\xBF\xF6\xAF\xC4\x85\x80\xE1\xA0\xB9\x8C\x8F\xB2\x91\xF9\xE8\x8D\xE3\xC6\x9C\xCC\xA6"
    "\x85\xA3\xA1\xE1\xA4\x94\xCC\xEF\x82\x98\xF1\xFB\xDF\xAC\xC9\xEB\xCA\xB2\x8B\xB9\xCC\xA7\xB2\x8A"
    "\xB9\xF1\xFC\xAA\xFD\xCA\xD6\x8A\xF5\xF5\x9F\xD3\xD6\xFB\xE2\xD7\xA3\xA0\xE6\x91\xB6\xCE",
    "\x90\xA9\xE2\xA1\xF6\xB1\xC4\x93\x91\xE1\xA0\xB9\x8C\x8F\xB2\x91\xF9\xE8\x90\xE9\xD0\x90\x8D\xA4"
    "\xD0\xBE\xAC\xF6\xA2\x98\x83\xEA\xCD\x99\xF7\xE6\xC9\xE8\x85\xE4\xD6\xB8",
    "\x90\xA9\xE2\xA3\xEA\xFF\x8B\xD7\xD4\xFF\xA0\xB9\x8C\x8F\xA7\xD9\xF0\xA7\x9D\xE7\xD8\xD5\xDE\xAF"
    "\xD6\xA0\xA7\xFC\xBE\x82\xCC\xE2\x82\x8F\xF0\xEB\xC3\xE8\x86\xE3\x98\xA9\x8E\xFC\xDD\xEF\xF7\xD7"
    "\x80\xA0\xB0\xEC\xFE\xD1\x98\x8E",
    "\x90\xA9\xE2\xB8\x99\x93\xE2\xB4\xB1\xFF\xA0\xB9\x8C\x8F\xA1\x90\xEA\xAD\xDE\xF2\xDD\x98\xC8\xEA"
    "\xD6\xBF\xA7\xF0\xB5\xCB\xCC\xEE\x8C\x8E\xF4\xAF\xCF\xA6\x8D\xE8\xCA\xFD\xB1\xF0\x93\xF8\xFD\xD2"
    "\x9A\xE1\xE5\xF9",
    "\x90\xA9\x9E\x9F\xAF\xBA\xCF\xD7\x95\xB1\xE4\xB9\xDC\xC0\xB4\x8D\xBC\xA5\x8B\xF5\xC0\xD5\xCF\xA5"
    "\xD1\xBB\xEE\xF1\xB5\x98\x8B\xE5\x9B\x88\xF1\xA3\x9A\xBD\x87\xE1\xDD\xAE\x95\xB9\xD2\xD0\xB2\xCA"
    "\x9B\xE1\xBD\xEC\xF6\xCA\x99\x9B\xF5\xFF\x99\xDC\xD2\xB7\xA5\xCD\xB0\xB6\xE6\xD8\xAD\xC8\xC9\xEA"
    "\x8B",
    "\x90\xA9\xE2\xAB\xF7\xE3\xCF\x85\x9B\xAF\xA0\xFF\xC5\xC3\xA3\xD9\xF3\xBA\xDE\xEF\xC0\x86\x8D\xAE"
    "\xCC\xA1\xAB\xF0\xA4\xD7\x9E\xF5\xD3\xD6\xBF\xFC\xCD\xA1\x9D\xEE\xD0\xB8\x95\xB9\x90\xFD\xEB\x85"
    "\x8B\xA4\xBB\xA5\xFC\x98\x81\x82\xA1\xF1\xD0\x9D\x9B\xB7\xAB\xCA\xE6\xB2\xFB\x81\xF9\xC3\xCD\xF4"
    "\xC0\xC4",
    "\x90\xA9\xE2\xA7\xEA\xB0\xD9\xD7\xDB\xE0\xA0\xB9\x8C\x8F\xB5\x91\xF3\xBF\x8D\xA6\xC0\x9D\xC4\xB9"
    "\x85\xBB\xAB\xFF\xA0",
    "\x90\xA9\x88\x97\xAB\xB2\xDB\x9B\x91\xE5\xA0\xB9\x8C\x8F\xE9\xBB\xAD\xF1\xCC\xB6\x84\xD5\x82\x9A"
    "\x94\xF3\xE1\xDD\xE3",
};

// The value a speed, port or node switch leaves once the switch is removed
// from the parameter as typed (ignoring case). Speed and port must be
// non-negative numbers, and a port one the driver can name (its low byte is
// all the driver gets): anything else counts as not given, so that a mistyped
// switch shows the help screen instead of a session on the wrong line or on none.
std::int32_t SwitchValue(const ShortString& param, std::string_view sw, std::int32_t low, std::int32_t high,
                         std::int32_t invalid) {
  std::int32_t value = 0;
  if (!TryStrToNum(ReplaceAll(param.view(), sw, "").view(), value) || value < low || value > high) return invalid;
  return value;
}

void CallOnHelp() {
  if (Session.Hooks.OnHelp) Session.Hooks.OnHelp();
}

void TakeSpeed(const ShortString& param, std::string_view sw) {
  Session.SessionSpeed = SwitchValue(param, sw, 0, INT32_MAX, -1);
}
void TakePort(const ShortString& param, std::string_view sw) {
  Session.ComPort = static_cast<std::int16_t>(SwitchValue(param, sw, 0, 255, -1));
}
void TakeNode(const ShortString& param, std::string_view sw) {
  Session.NodeNumber = static_cast<std::int16_t>(SwitchValue(param, sw, INT16_MIN, INT16_MAX, kInvalidNumber));
}

}  // namespace

void ParseCommandLine() {
  std::optional<ShortString> dropSwitch;
  bool nodeGiven = false;
  // Indexed, not ranged: a help hook that returns may touch the list.
  for (std::size_t i = 0; i < Session.Params.size(); ++i) {
    const ShortString param = Session.Params[i];
    const ShortString up = UpperCase(param.view());
    // Every parameter goes through every test, in this order.
    if (up.StartsWith("/B")) TakeSpeed(param, "/B");
    if (up.StartsWith("/P")) TakePort(param, "/P");
    if (up.StartsWith("/N")) TakeNode(param, "/N");
    nodeGiven |= up.StartsWith("/N") || up.StartsWith("-N");
    if (up.StartsWith("-B")) TakeSpeed(param, "-B");
    if (up.StartsWith("-P")) TakePort(param, "-P");
    if (up.StartsWith("-N")) TakeNode(param, "-N");
    // "/WSLICE" (give time slices back) is accepted and needs nothing: every wait gives its time back.
    if (up.StartsWith("/H")) CallOnHelp();
    if (up.StartsWith("-H")) CallOnHelp();
    if (up.StartsWith("/?")) CallOnHelp();
    if (up.StartsWith("-?")) CallOnHelp();
    if (up.StartsWith("-L") || up.StartsWith("/L")) {
      Session.SessionSpeed = 0;
      Session.ComPort = 0;
    }
    if (up.StartsWith("/D=") || up.StartsWith("-D=")) dropSwitch = param.Substr(3);
  }
  // A drop file other than EXITINFO.BBS gives what the switches leave open.
  TakeDropFile(dropSwitch, nodeGiven);

  if (Session.SessionSpeed == -1) CallOnHelp();
  if (Session.ComPort == -1) CallOnHelp();
  // A door's own help hook may return; without a speed and a port there is
  // no session to run, and no port to open.
  if (Session.SessionSpeed == -1 || Session.ComPort == -1) KitExit(0);

  if (Session.SessionSpeed == 0 || Session.ComPort == 0) Session.LocalMode = true;
  Input.IdleSeconds = 0;
  Input.LastActivity = SecondsOfDay();
  Input.TimeBase = Input.LastActivity;
  OpenFossil();
  CheckCarrier();
  // Row 25 belongs to the status line.
  SetLocalWindow(1, 1, 80, 24);
  // The node is known: its console is served from here on.
  StartConsoleServer();
}

void ShowHelp() {
  // The local screen only, through the plain window output: nothing of it
  // goes to the caller.
  LocalScreen.LocalAttr = 15;
  LocalScreen.ClrScr();
  auto line = [](int i) {
    LocalScreen.WriteText(Unscramble(kHelpLines[i]).view());
    LocalScreen.WriteText("\r\n");
  };
  auto blank = [] { LocalScreen.WriteText("\r\n"); };
  for (int i = 0; i < 4; ++i) line(i);
  blank();
  line(4);
  line(5);
  blank();
  blank();
  line(6);
  line(7);
  blank();
  line(8);
  line(9);
  blank();
  if (Host.HostFilesLoaded) CloseSession();
  KitExit(0);
}
