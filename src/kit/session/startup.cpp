#include "kit/session/startup.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kit/drivers/caller_line.h"
#include "kit/drivers/dos_services.h"
#include "kit/drivers/line_stack.h"
#include "kit/drivers/links.h"
#include "kit/drivers/local_screen.h"
#include "kit/drivers/program_dir.h"
#include "kit/drivers/waits.h"
#include "kit/input/carrier.h"
#include "kit/input/keys.h"
#include "kit/macros/macros.h"
#include "kit/output/emit_text.h"
#include "kit/screen/cell_model.h"
#include "kit/screen/renderer.h"
#include "kit/session/drop_file_session.h"
#include "kit/session/session_end.h"
#include "kit/session/sysop_notice.h"
#include "kit/state/kit_state.h"
#include "util/formatting.h"
#include "util/string_helpers.h"

namespace dudazir {

void SetProgramParams(int argc, char** argv) {
  ProgramFacts& program = OwnProgram();
  program.Dir = FindProgramDir(argc > 0 ? argv[0] : nullptr);
  program.Params.clear();
  for (int i = 1; i < argc; ++i) program.Params.emplace_back(argv[i]);
}

namespace {

// The help lines, kept scrambled so that they do not stand readable in the
// program file; each is unscrambled just before it is written. Scrambling is
// its own inverse: Unscramble of a plain line gives its stored form.
const char* const kHelpLines[10] = {
    // DUDAZIR door kit - starting a door on Linux (man moxnews, man 7 dudazir)
    "\xF4\xDC\x89\xAE\x90\x96\xF9\xD7\x90\xB0\xEF\xEB\x8C\xC4\xAF\x8D\xBC\xE5\xDE\xF5\xC0\x94\xDF\xBE"
    "\xCC\xBD\xA9\xB3\xB1\x98\x88\xE3\x82\x9F\xBF\xE0\xD4\xE8\xA5\xE4\xD6\xA8\x9E\xB9\xD5\xF1\xF3\xCB"
    "\xC9\xAC\xB3\xB4\xFC\xDD\x81\x98\xF9\xB9\x9D\xD1\xD9\xB7\xF5\x84\xA2\xA6\xF1\x99\xA3\xC9\xDE\xAE",
    //   moxnews /D=<drop file or its dir> /T=<news dir>   for the host's caller
    "\x90\xA9\xA0\x80\xB2\xB1\xCE\x80\x87\xFF\xAF\xDD\x91\x93\xA2\x8B\xF3\xB8\xDE\xE0\xDD\x99\xC8\xEA"
    "\xCA\xA1\xEE\xFA\xA4\xCB\xCC\xE8\x84\x9F\xA1\xAF\x95\x9C\xD4\xB1\xD6\xB8\x91\xEA\xDD\xF8\xFB\xD7"
    "\xD7\xE1\xFC\xEC\xF4\xD7\x84\xCB\xA1\xF1\x95\x90\xDF\xF8\xB1\xD0\xE1\xA0\xB5\x9B\xB8\xCC\xC0\xE2"
    "\xD7",
    //   moxnews /L /T=<news dir>       a local session: the sysop is the caller
    "\x90\xA9\xA0\x80\xB2\xB1\xCE\x80\x87\xFF\xAF\xD5\x8C\x80\x92\xC4\xA0\xA6\x9B\xF1\xC7\xD5\xC9\xA3"
    "\xD7\xED\xEE\xB3\xF0\x98\xCC\xAC\xCD\x8C\xBF\xE3\xD5\xAB\x88\xE1\x98\xAE\x83\xEA\x8E\xF5\xFD\xCB"
    "\xD3\xE1\xA8\xA4\xF7\x98\x85\x92\xA6\xF6\x80\x90\xDE\xE4\xE2\xD0\xAE\xB6\xB5\x9B\xB8\xCC\xC0\xE2"
    "\xD7",
    //   /B<speed> /P<port> /N<node>    give or override speed, port (from 1), node
    "\x90\xA9\xE2\xAD\xF6\xAC\xDB\x92\x91\xBB\xBE\xB9\x83\xFF\xFA\x89\xF3\xBA\x8A\xB8\x94\xDA\xE3\xF6"
    "\xCB\xBC\xAA\xF6\xEE\x98\xCC\xAC\xCD\x8A\xF6\xF9\xDF\xE8\x86\xFF\x98\xB2\x90\xFC\x8F\xEE\xFB\xC1"
    "\x8C\xE1\xAF\xBC\xF7\xDD\x92\xC7\xF5\xE9\x9F\xC2\xC3\xB7\xEA\xC2\xB4\xBC\xF8\xD8\xE8\x89\x80\xA7"
    "\xCB\x85\xE4\x98",
    //   Line of port n: DUDAZIR_LINE<n>, else DUDAZIR_LINE: fd:N, telnet:N, stdio,
    "\x90\xA9\x81\x86\xA4\xBA\x8B\x98\x92\xFF\xF0\xF6\xDE\xDB\xE6\x97\xA6\xE8\xBA\xD3\xF0\xB4\xF7\x83"
    "\xF7\x8C\x82\xDA\x9E\xFD\xD0\xE2\xD3\xC1\xBF\xEA\xD6\xBB\x8C\xAD\xFC\x88\xA2\xD8\xA7\xD5\xC0\xFA"
    "\xA5\x88\x92\x89\xA8\x98\x90\x8F\xEF\xD7\xDC\x90\xC3\xF2\xAE\xCA\xA3\xA7\xAF\xB6\xF5\x80\xDF\xF3"
    "\xC1\x83\xEF\xD1",
    //   tcp:HOST:PORT, a tty path; else /dev/ttyS<n-1>.  UTF-8: DUDAZIR_CHARSET=utf8
    "\x90\xA9\xB9\x8C\xBA\xE5\xE3\xB8\xA7\x8B\xBA\xC9\xE3\xFD\x92\xD5\xBC\xA9\xDE\xF2\xC0\x8C\x8D\xBA"
    "\xC4\xA7\xA6\xA8\xF0\xDD\x80\xFF\x88\xCD\xB0\xEB\xDF\xBE\xC6\xF9\xCC\xA4\xB5\xA5\x93\xB1\xA3\x9B"
    "\xC7\xE1\xFC\x99\xC6\xFE\xDB\xD3\xEF\xB9\xB4\xE5\xF3\xD6\x98\xED\x94\x8C\xD6\xB0\x98\xF2\xFF\xC2"
    "\xF1\xD7\xF5\x89\xDB\x99",
    //   Drop file: /D=, else DUDAZIR_DROPFILE, else EXITINFO.BBS and the rest here
    "\x90\xA9\x89\x9D\xA5\xAF\x8B\x91\x9D\xB3\xE5\xA3\x8C\x80\x82\xC4\xB0\xE8\x9B\xEA\xC7\x90\x8D\x8E"
    "\xF0\x97\x8F\xC9\x99\xEA\xB3\xC8\xBF\xA2\xCF\xC9\xF3\x84\xAC\xA1\x98\xB8\x8A\xEA\x98\xBC\xD7\xFD"
    "\xA0\x95\x95\x82\xD4\xF7\xD8\xA9\x97\xCA\xD0\xD1\xD9\xF3\xE2\xD0\xAE\xB6\xB5\x8A\xBC\xD3\xD8\xA7"
    "\xCD\x8F\xF2\x98",
    //   Switches may begin with - instead of /, in any case.  /H or /?: this help
    "\x90\xA9\x9E\x98\xA3\xAB\xC8\x9F\x91\xAC\xA0\xF4\xCD\xD6\xE6\x9B\xF9\xAF\x97\xE8\x94\x82\xC4\xBE"
    "\xCD\xF3\xE3\xB3\xB9\xD6\x9F\xF8\x88\x8C\xFB\xAF\xD5\xAE\xC9\xA2\x94\xFD\x8F\xF7\xDD\xFD\xFC\xDC"
    "\xC9\xA2\xBD\xBF\xF7\x96\xD6\xCB\xFA\xD1\xD0\xDF\xC5\xB7\xED\x9B\xFC\xF3\xE1\x90\xB0\xD3\x8C\xEF"
    "\xC0\x86\xF0",
    //   Example:  RA=/srv/bbs DUDAZIR_LINE=fd:3 moxnews /B38400 /P1 /N2 /T=news
    "\x90\xA9\x88\x97\xAB\xB2\xDB\x9B\x91\xE5\xA0\xB9\xFE\xEE\xFB\xD6\xEF\xBA\x88\xA9\xD6\x97\xDE\xEA"
    "\xE1\x86\x8A\xD2\x8A\xF1\xBE\xD3\xA1\xA4\xD1\xCA\x87\xAE\x8D\xB7\x8B\xFD\x8B\xF6\x85\xF2\xF7\xD2"
    "\x9A\xE1\xF3\x8E\xA1\x80\xC2\xDB\xE5\xB9\xDF\xE0\x86\xB7\xED\xEA\xF4\xF3\xBA\xAC\xE4\xCE\xC9\xF0"
    "\xD6",
    //   The sysop's guide: /usr/share/doc/moxnews/sysop-guide.md
    "\x90\xA9\x99\x87\xAF\xFF\xD8\x8E\x87\xB0\xF0\xBE\xDF\x8F\xA1\x8C\xF5\xAC\x9B\xBC\x94\xDA\xD8\xB9"
    "\xD7\xFC\xBD\xFB\xB1\xCA\x89\xA3\x89\x82\xFC\xA0\xD7\xA7\x91\xE3\xDD\xAA\x95\xB6\x8E\xE5\xE1\xCA"
    "\x99\xEC\xBB\xB9\xFB\xDC\x93\xC5\xB8\xFD",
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
  OwnSession().SessionSpeed = SwitchValue(param, sw, 0, INT32_MAX, -1);
}
void TakePort(const ShortString& param, std::string_view sw) {
  OwnSession().ComPort = static_cast<std::int16_t>(SwitchValue(param, sw, 0, 255, -1));
}
void TakeNode(const ShortString& param, std::string_view sw) {
  OwnSession().NodeNumber = static_cast<std::int16_t>(SwitchValue(param, sw, INT16_MIN, INT16_MAX, kInvalidNumber));
}

}  // namespace

void ParseCommandLine() {
  std::optional<ShortString> dropSwitch;
  bool nodeGiven = false;
  // Indexed, not ranged: a help hook that returns may touch the list.
  for (std::size_t i = 0; i < Program.Params.size(); ++i) {
    const ShortString param = Program.Params[i];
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
      OwnSession().SessionSpeed = 0;
      OwnSession().ComPort = 0;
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

  if (OwnSession().SessionSpeed == 0 || OwnSession().ComPort == 0) OwnSession().LocalMode = true;
  NoteActivity();
  OwnHost().TimeBase = Input.LastActivity;
  OpenSessionLine();
  // A terminal the door could not drive is named once the line is open, so
  // that the words never go to a caller whose line that terminal turned out to be.
  if (const std::string why = Plat().terminal->HeadlessReason(); !why.empty()) {
    TellSysop(why);
    LogForSysop(why);
  }
  CheckCarrier();
  // Row 25 belongs to the status line.
  SetLocalWindow(1, 1, 80, 24);
  // The node is known: its console is served from here on.
  StartConsoles();
}

void ShowHelp() {
  // The local screen only, through the plain window output: nothing of it
  // goes to the caller.
  LocalScreen.LocalAttr = 15;
  LocalScreen.ClrScr();
  // A node with no sysop terminal shows it on standard error instead.
  auto line = [](int i) {
    const ShortString text = Unscramble(kHelpLines[i]);
    LocalScreen.WriteText(text.view());
    LocalScreen.WriteText("\r\n");
    TellSysop(text.view());
  };
  auto blank = [] {
    LocalScreen.WriteText("\r\n");
    TellSysop("");
  };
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

namespace {

// Which setting names the caller's line, as the line opener looks for it:
// the drop file's, DUDAZIR_LINE<n>, DUDAZIR_LINE, else the serial device of
// the port (byDefault).
struct LineSetting {
  std::string named;
  bool byDefault = false;
};

LineSetting LineSettingOf(const std::string& port) {
  if (!Session.LineName.empty()) return {"the drop file's " + std::string(Session.LineName.view())};
  const int number = static_cast<std::uint8_t>(Session.ComPort);
  if (std::string device = Plat().lines->DefaultDeviceOf(number); !device.empty()) return {std::move(device), true};
  for (const std::string& var : {"DUDAZIR_LINE" + port, std::string("DUDAZIR_LINE")})
    if (const std::string value = Plat().env->Get(var).value_or(""); !value.empty()) {
      std::string named = var;
      named += "=";
      named += value;
      return {std::move(named)};
    }
  return {"/dev/ttyS" + std::to_string(number - 1)};
}

}  // namespace

void OpenSessionLine() {
  if (Session.LocalMode) {
    OpenLineForPort(0);
    MirrorInLocalMode();
    return;
  }
  const std::string port = std::to_string(static_cast<std::uint8_t>(Session.ComPort));
  const LineSetting setting = LineSettingOf(port);
  if (OpenLineForPort(static_cast<std::uint8_t>(Session.ComPort))) {
    // No setting named the line: the sysop learns which device was taken
    // for it, which a session that stays silent would not tell.
    if (setting.byDefault) {
      const std::string which = "The caller's line for port " + port + " is the serial device " + setting.named +
                                " (neither DUDAZIR_LINE" + port + " nor DUDAZIR_LINE is set)";
      TellSysop(which);
      LogForSysop(which);
    }
    if (Sys.Stack.probePending) ProbeCallerTerminal();
    return;
  }
  LocalScreen.WriteText("\xFE Error initing fossil\r\n");
  std::string named = setting.named;
  if (setting.byDefault) named += ", as neither DUDAZIR_LINE" + port + " nor DUDAZIR_LINE is set";
  std::string why =
      "\xFE Error initing fossil: the caller's line for port " + port + " (" + named + ") cannot be opened";
  if (const std::string reason = Plat().lines->Why(); !reason.empty()) why += ": " + reason;
  TellSysop(why);
  LogForSysop(why);
  DelayAnyKey(150);
  CloseSession();
  KitExit(0);
}

}  // namespace dudazir
