#include "kit/session/host_files.h"

#include <optional>

#include "kit/drivers/caller_line.h"
#include "kit/drivers/line_stack.h"
#include "kit/input/carrier.h"
#include "kit/input/links.h"
#include "kit/session/drop_file_session.h"
#include "kit/session/host_io.h"
#include "kit/session/session_end.h"
#include "kit/session/session_record.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "platform/dos_path.h"
#include "util/string_helpers.h"

namespace dudazir {

namespace {

// The two caller names the door turns away, kept scrambled in the program.
constexpr std::string_view kRefusedNames[] = {
    "\xF1\xC7\x82\xA1\x93\x92\xE4\xA2\xA7\xFF\xC3\xD6\xFB\xEE\x94\xBD",  // "ANONYMOUS COWARD"
    "\xF1\xC5\x81\xCF\x9F\x8C\xEE\xA5\xA7",                              // "ALL USERS"
};

bool RaGiven() { return !Plat().env->Get("RA").value_or("").empty(); }

void ReadConfiguration(const ShortString& systemDir) {
  ConfigRecord config;
  const ShortString inSystemDir = systemDir + "CONFIG.RA";
  int error = 0;
  if (ReadRecordAt("CONFIG.RA", 0, config.bytes) != 0 &&
      (error = ReadRecordAt(inSystemDir.view(), 0, config.bytes)) != 0) {
    // The host that writes EXITINFO.BBS always has a CONFIG.RA; the hosts
    // of the other drop files have none, and the door runs on its defaults.
    if (Session.DropKind == DropFileKind::kExitInfo)
      HaltForHostFile(
          "DUDAZIR ERROR : CONFIG.RA not found halting!",
          "not in this directory, and " + HostFileProblem(inSystemDir.view(), error) + " (RA names the directory)");
    OwnHost().Config = OwnHost().DefaultConfig;
    OwnSession().OnDefaults = true;
    return;
  }
  OwnSession().OnDefaults = false;
  OwnHost().Config = config;
  OwnSession().NodeFilesDir = OwnHost().Config.Str(ConfigRa::userdoes_path);
  OwnSession().NodeFilesDirKnown = true;
}

// The limits record for the caller's security: an exact match, else the
// highest level below it; none (all zero) when no record applies. A session
// from another drop file has no LIMITS.RA as a rule: the day's limit is then
// the time its drop file gave.
void LookUpLimits(const std::optional<ShortString>& systemDir) {
  const std::uint16_t security = Host.Record.U16(ExitInfo::security);
  LimitsRecord chosen;
  bool found = false;
  int error = 0;
  FileHandle file;
  if (systemDir) file = Plat().files->Open((*systemDir + "LIMITS.RA").view(), OpenMode::kRead, error);
  if (file.IsOpen()) {
    LimitsRecord rec;
    while (ReadExactly(file, rec.bytes) == 0) {
      const std::uint16_t level = rec.U16(Limits::security);
      if (level <= security) {
        chosen = rec;
        found = true;
      }
      if (level >= security) break;
    }
    file.Close(error);
  }
  if (!found && Session.DropKind != DropFileKind::kExitInfo) {
    chosen.SetU16(Limits::security, security);
    chosen.SetU16(Limits::daily_minutes, Session.DropFileMinutes);
  }
  OwnHost().LimitsEntry = chosen;
}

struct AreaLookup {
  const char* indexFile;
  const FieldDef& sessionField;
  const char* dataFile;
  int recordSize;
  const FieldDef& nameField;
  ShortString HostState::*result;
};

const AreaLookup kAreaLookups[] = {
    {"files.rdx", ExitInfo::file_area, "files.RA", Areas::kFileAreaSize, Areas::file_area_name,
     &HostState::FileAreaName},
    {"FGROUP.RDX", ExitInfo::file_group, "FGROUPS.RA", Areas::kGroupSize, Areas::group_name, &HostState::FileGroupName},
    {"MESSAGES.RDX", ExitInfo::msg_area, "MESSAGES.RA", Areas::kMsgAreaSize, Areas::msg_area_name,
     &HostState::MsgAreaName},
    {"MGROUPS.RDX", ExitInfo::msg_group, "MGROUPS.RA", Areas::kGroupSize, Areas::group_name, &HostState::MsgGroupName},
};

// Record numbers count from 1; 0 wraps to 65535 and so reads nothing.
std::uint16_t RecordIndex(std::uint16_t number) { return static_cast<std::uint16_t>(number - 1); }

void LookUpArea(const AreaLookup& area, const ShortString& systemDir) {
  const std::uint16_t number = Host.Record.U16(area.sessionField);
  std::uint16_t record = number;
  Record<2> entry;
  if (ReadRecordAt((systemDir + area.indexFile).view(), RecordIndex(number), entry.bytes) == 0) record = entry.U16At(0);

  Record<Areas::kMsgAreaSize> data;  // room for the largest of the area records
  const std::span<std::uint8_t> bytes(data.bytes.data(), static_cast<std::size_t>(area.recordSize));
  if (ReadRecordAt((systemDir + area.dataFile).view(), RecordIndex(record), bytes) != 0) {
    OwnHost().*area.result = ShortString();
    return;
  }
  OwnHost().*area.result = data.Str(area.nameField);
  if (area.result == &HostState::FileAreaName) OwnHost().FileAreaPath = data.Str(Areas::file_area_path);
}

void SplitName() {
  const ShortString name = Host.Record.Str(ExitInfo::user_name);
  const std::size_t blank = name.Find(' ');
  if (blank == ShortString::npos) {
    OwnHost().FirstName = name;
    OwnHost().LastName.Clear();
    return;
  }
  OwnHost().FirstName = name.Substr(0, blank);
  OwnHost().LastName = name.Substr(blank + 1);
}

// The sysop's program list, created empty when missing. On defaults a
// missing one stays empty in memory: the host set up no directory for the
// kit's files.
void ReadRunTable(const std::optional<ShortString>& systemDir) {
  const ShortString path = systemDir.value_or("") + "MOXRUN.CFG";
  MoxRunRecord table;
  if (!systemDir || ReadRecordAt(path.view(), 0, table.bytes) != 0) {
    table.Clear();
    if (!Session.OnDefaults) {
      int error = 0;
      FileHandle file = Plat().files->Open(path.view(), OpenMode::kCreate, error);
      if (!file.IsOpen()) RuntimeErrorFor(error, "create", path.view());
      if (!file.Write(table.bytes.data(), table.bytes.size(), error) || !file.Close(error))
        RuntimeErrorFor(error, "write", path.view());
    }
  }
  for (int k = 1; k <= MoxRun::kEntries; ++k) OwnHost().RunTable[k - 1] = table.Str(MoxRun::Entry(k));
}

bool IsRefusedCaller() {
  const ShortString name = UpperCase(Host.Record.Str(ExitInfo::user_name).view());
  const ShortString handle = UpperCase(Host.Record.Str(ExitInfo::handle).view());
  for (std::string_view scrambled : kRefusedNames) {
    const ShortString refused = Unscramble(scrambled);
    if (name == refused || handle == refused) return true;
  }
  return false;
}

}  // namespace

void ReadHostFiles() {
  if (Host.HostFilesLoaded) CloseSession();
  OpenSessionLine();
  {
    // Most of the host's files that may be there are not: each directory is
    // listed once for all of them.
    const DosPathLookups lookups;
    OwnHost().Record.Clear();
    OwnHost().Config.Clear();
    ReadSessionRecord();
    if (OwnHost().Record.U8(ExitInfo::language) == 0) OwnHost().Record.SetU8(ExitInfo::language, 1);

    // Only CONFIG.RA may come from the current directory; everything else is
    // in the host's system directory. On defaults without RA there is none
    // (the root directory is nobody's system directory).
    ReadConfiguration(SystemDirectory());
    std::optional<ShortString> systemDir;
    if (!Session.OnDefaults || RaGiven()) systemDir = SystemDirectory();
    LookUpLimits(systemDir);
    RefreshStatusLine();
    for (const AreaLookup& area : kAreaLookups) {
      if (systemDir)
        LookUpArea(area, *systemDir);
      else
        OwnHost().*area.result = ShortString();
    }
    SplitName();
    ReadRunTable(systemDir);
  }

  OwnHost().HostFilesLoaded = true;
  // The EXITINFO.BBS host's record gives the speed; with another drop file
  // the session already has it (from the file, or /B), beyond 16 bits too.
  if (Session.DropKind == DropFileKind::kExitInfo || Session.SessionSpeed < 0)
    OwnSession().SessionSpeed = OwnHost().Record.U16(ExitInfo::baud);
  if (const auto line = TakeCharsetLogLine()) WriteLog(line->view());
  if (const auto line = TakeMirrorLogLine()) WriteLog(line->view());

  if (IsRefusedCaller()) {
    OwnHost().Record.SetU16(ExitInfo::security, 0);
    OwnHost().Record.SetU16(ExitInfo::minutes_left, 0);
    HangUp(0, 1);
  }
}

}  // namespace dudazir
