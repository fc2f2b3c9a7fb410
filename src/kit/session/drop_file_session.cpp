#include "kit/session/drop_file_session.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/drivers/host_paths.h"
#include "kit/drivers/program_end.h"
#include "kit/session/host_io.h"
#include "kit/session/sysop_notice.h"
#include "kit/state/kit_state.h"
#include "platform/dos_path.h"
#include "platform/platform.h"
#include "platform/terminal_identity.h"
#include "util/formatting.h"

namespace dudazir {

namespace {

constexpr std::string_view kExitInfoName = "EXITINFO.BBS";

// A drop file is a few kilobytes; what lies past this is not read.
constexpr std::size_t kMostBytes = 64 * 1024;

// The name a title shows for a path: its last component, cut to fit the bar.
ShortString ShownName(std::string_view path) {
  if (const std::size_t cut = path.find_last_of("\\/:"); cut != std::string_view::npos) path = path.substr(cut + 1);
  return ShortString(path.substr(0, 40));
}

[[noreturn]] void StopFor(std::string_view path, std::string_view why) {
  ShortString title("DUDAZIR ERROR : ");
  title += ShownName(path).view();
  title += why;
  HaltForHostFile(title.view());
}

// The drop file says the caller is on a line (comm type 1 or 2) but names
// no descriptor the door has (-1): the host keeps the caller's connection
// and runs the door on a pty it relays, or listens for it, and only a switch
// and a line setting can say so.
[[noreturn]] void StopForNoHandle(std::string_view path, const DropLine& line) {
  // The door's own terminal is then most likely the host's pty, the
  // caller's screen: the sysop's screen is not drawn there, and the reason
  // goes to standard error (where the host's door log or journal has it)
  // and into the host's log.
  Plat().terminal->StayHeadless();
  std::string handle;
  for (char c : line.name.view().substr(0, 20))
    if (c > ' ' && c < 0x7F) handle += c;
  if (handle.empty()) handle = "none";
  ShortString title("DUDAZIR ERROR : ");
  title += ShownName(path).view();
  title += " names no line the door has";
  const std::string why = "comm type " + std::to_string(line.port) + ", handle " + handle +
                          ": under io: stdio hosts add /P1 and DUDAZIR_LINE1=stdio, under io: socket hosts /P1 and "
                          "DUDAZIR_LINE1=tcp:127.0.0.1:{srvPort}";
  HaltForHostFile(title.view(), why);
}

ShortString InDirectory(std::string_view dir, std::string_view name) {
  ShortString path(dir);
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += name;
  return path;
}

bool IsFile(std::string_view path) {
  int error = 0;
  FileHandle file = Plat().files->Open(path, OpenMode::kRead, error);
  if (!file.IsOpen()) return false;
  file.Close(error);
  return true;
}

// The file's first kMostBytes; false when it cannot be opened or read.
bool ReadText(std::string_view path, std::string& text) {
  int error = 0;
  FileHandle file = Plat().files->Open(path, OpenMode::kRead, error);
  if (!file.IsOpen()) return false;
  text.assign(kMostBytes, '\0');
  const long got = file.ReadFull(text.data(), text.size(), error);
  if (got < 0) return false;
  text.resize(static_cast<std::size_t>(got));
  file.Close(error);
  return true;
}

void SetDropRecordSpeed() {
  const std::int32_t speed = std::clamp<std::int32_t>(Session.SessionSpeed, 0, 0xFFFF);
  OwnHost().DropRecord.SetU16(ExitInfo::baud, static_cast<std::uint16_t>(speed));
}

}  // namespace

ShortString DropFileSetting(const std::optional<ShortString>& dropSwitch) {
  if (dropSwitch) return *dropSwitch;
  const std::optional<std::string> setting = Plat().env->Get("DUDAZIR_DROPFILE");
  return setting ? ShortString(std::string_view(*setting)) : ShortString();
}

bool FindDropFile(std::string_view where, std::int32_t node) {
  OwnSession().DropFileFound = true;
  std::int32_t nameNode = -1;
  if (!where.empty()) {
    if (const auto kind = DropFileKindOf(where, nameNode)) {
      OwnSession().DropKind = *kind;
      OwnSession().DropFilePath = where;
      return true;
    }
    if (IsFile(where)) StopFor(where, " is no drop file the door reads");
  }
  std::string numbered;
  if (node >= 0 && node != 1) numbered = "DORINFO" + std::to_string(node) + ".DEF";
  const DosPathLookups lookups;  // the directory is listed once for every name
  for (std::string_view name : {kExitInfoName, std::string_view("DOOR32.SYS"), std::string_view("DOOR.SYS"),
                                std::string_view(numbered), std::string_view("DORINFO1.DEF")}) {
    if (name.empty()) continue;
    // The name as the host wrote it, so that a title shows the file the sysop sees.
    const std::vector<DirEntry> found = Plat().files->List(InDirectory(where, name).view());
    if (found.empty()) continue;
    OwnSession().DropKind = *DropFileKindOf(name, nameNode);
    OwnSession().DropFilePath = InDirectory(where, found.front().name);
    return true;
  }
  OwnSession().DropKind = DropFileKind::kExitInfo;
  OwnSession().DropFilePath = InDirectory(where, kExitInfoName);
  return false;
}

void StartLocalTestSession() {
  SessionState& session = OwnSession();
  session.DropKind = DropFileKind::kLocalTest;
  session.DropFilePath.Clear();
  session.DropFileTerminal = CallerTerminal::kAnsi;
  session.DropFileMinutes = kLocalTestMinutes;

  SessionRecord& record = OwnHost().DropRecord;
  record.Clear();
  record.SetStr(ExitInfo::user_name, kLocalTestName);
  record.SetStr(ExitInfo::handle, kLocalTestName);
  record.SetStr(ExitInfo::location, "Local test session");
  record.SetU16(ExitInfo::security, kLocalTestSecurity);
  record.SetU16(ExitInfo::minutes_left, kLocalTestMinutes);
  record.SetU8(ExitInfo::attribute, ExitInfo::kAnsiAttribute);
  record.SetU8(ExitInfo::language, 1);
  record.SetU8(ExitInfo::status_line, 1);

  ConfigRecord& config = OwnHost().DefaultConfig;
  config.Clear();
  config.SetStr(ConfigRa::system_name, "the local test board");
  config.SetStr(ConfigRa::sysop_name, kLocalTestName);
  config.SetU16(ConfigRa::inactivity_timeout, kDefaultInactivitySeconds);
  config.SetU8(ConfigRa::status_fg, kDefaultStatusFg);
  config.SetU8(ConfigRa::status_bg, kDefaultStatusBg);
  TellSysop(
      "Local test session: no drop file here, so the door runs with the sysop as its caller "
      "(\"Sysop\", 60 minutes, ANSI) on defaults");
}

DropFileFacts LoadDropFile() {
  const ShortString path = Session.DropFilePath;
  std::string text;
  if (!ReadText(path.view(), text)) StopFor(path.view(), " not Found");
  DropFileFacts facts = ReadDropFile(Session.DropKind, text);
  // DOOR.SYS carries the caller's password; no copy of it outlives the reading.
  std::fill(text.begin(), text.end(), '\0');
  std::int32_t nameNode = -1;
  DropFileKindOf(path.view(), nameNode);
  if (facts.node < 0) facts.node = nameNode;

  OwnHost().DropRecord = facts.record;
  SetDropRecordSpeed();
  OwnSession().DropFileTerminal = facts.terminal;
  OwnSession().DropFileMinutes = facts.record.U16(ExitInfo::minutes_left);

  ConfigRecord& config = OwnHost().DefaultConfig;
  config.Clear();
  config.SetStr(ConfigRa::system_name, facts.boardName.view());
  config.SetStr(ConfigRa::sysop_name, facts.sysopName.view());
  config.SetU16(ConfigRa::inactivity_timeout, kDefaultInactivitySeconds);
  config.SetU8(ConfigRa::status_fg, kDefaultStatusFg);
  config.SetU8(ConfigRa::status_bg, kDefaultStatusBg);
  return facts;
}

void TakeDropFile(const std::optional<ShortString>& dropSwitch, bool nodeGiven) {
  const bool found = FindDropFile(DropFileSetting(dropSwitch).view(), nodeGiven ? Session.NodeNumber : -1);
  // /L (or a speed or port of 0) with no drop file: the sysop tries the door.
  if (!found && (Session.SessionSpeed == 0 || Session.ComPort == 0)) {
    StartLocalTestSession();
    return;
  }
  if (Session.DropKind == DropFileKind::kExitInfo) return;
  const DropFileFacts facts = LoadDropFile();

  // Switches given override the file.
  const bool speedGiven = Session.SessionSpeed != -1;
  if (Session.ComPort == -1) {
    switch (facts.line.kind) {
      case DropLine::Kind::kNotSaid:
        StopFor(Session.DropFilePath.view(), " names no caller's line");
      case DropLine::Kind::kNoHandle:
        StopForNoHandle(Session.DropFilePath.view(), facts.line);
      case DropLine::Kind::kLocal:
        // A host that says "local" but started the door on a terminal it
        // made (a pseudo-terminal it relays to its caller) hands the door
        // its caller on that terminal: it is the caller's line, and never
        // the sysop's screen and keys (a caller would have the hot keys'
        // shell). A sysop who names the console means it.
        if (Plat().env->Get("DUDAZIR_CONSOLE").value_or("").empty() && LeadsTheSessionOf(0)) {
          OwnSession().ComPort = 1;
          OwnSession().LineName = "stdio";
          LogForSysop(
              "MOX-DOOR :  the drop file says local, but the door's terminal is its host's: "
              "taken as the caller's line");
          break;
        }
        OwnSession().ComPort = 0;
        break;
      case DropLine::Kind::kPort:
        OwnSession().ComPort = static_cast<std::int16_t>(facts.line.port);
        break;
      case DropLine::Kind::kNamed:
        // The port the line stands for, as the kit's commands name it (*P).
        OwnSession().ComPort = 1;
        OwnSession().LineName = facts.line.name;
        break;
    }
  }
  if (!speedGiven) {
    if (Session.ComPort == 0)
      OwnSession().SessionSpeed = 0;
    else
      OwnSession().SessionSpeed = facts.speed > 0 ? facts.speed : kDropFileDefaultSpeed;
  }
  if (!nodeGiven && facts.node >= 0) OwnSession().NodeNumber = static_cast<std::int16_t>(facts.node);
  SetDropRecordSpeed();
}

void EnsureDropFile() {
  if (Session.DropFileFound) return;
  FindDropFile(DropFileSetting(std::nullopt).view(), -1);
  if (Session.DropKind != DropFileKind::kExitInfo) LoadDropFile();
}

ShortString SessionRecordFile() {
  return Session.DropKind == DropFileKind::kExitInfo && !Session.DropFilePath.empty() ? Session.DropFilePath
                                                                                      : ShortString(kExitInfoName);
}

}  // namespace dudazir
