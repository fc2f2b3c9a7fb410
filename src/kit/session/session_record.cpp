#include "kit/session/session_record.h"

#include <algorithm>
#include <string>

#include "kit/drivers/dos_services.h"
#include "kit/drivers/host_paths.h"
#include "kit/input/keys.h"
#include "kit/input/time_keeping.h"
#include "kit/session/drop_file_session.h"
#include "kit/session/host_io.h"
#include "kit/state/kit_state.h"
#include "platform/dos_error.h"
#include "platform/platform.h"
#include "util/formatting.h"

namespace dudazir {

void ReadSessionRecord() {
  EnsureDropFile();
  if (Session.DropKind == DropFileKind::kExitInfo) {
    SessionRecord fresh;
    const ShortString file = SessionRecordFile();
    if (const int error = ReadRecordAt(file.view(), 0, fresh.bytes); error != 0) {
      // Without its drop file the door has no caller to serve: the sysop must
      // learn why rather than see the caller's line close without a word.
      std::string why = HostFileProblem(file.view(), error);
      if (error == DosError::kFileNotFound)
        why += "; no drop file (EXITINFO.BBS, DOOR32.SYS, DOOR.SYS, DORINFO<n>.DEF) there, so no session to run";
      HaltForHostFile("DUDAZIR ERROR : EXITINFO.BBS not Found", why);
    }
    OwnHost().Record = fresh;
  } else {
    // Other drop files were read once; the record lives on in memory.
    OwnHost().Record = OwnHost().DropRecord;
  }
  OwnHost().Record.SetU16(ExitInfo::door_baud, static_cast<std::uint16_t>(OwnSession().SessionSpeed));
  if (Session.ProgramWasRun && Host.Record.Str(ExitInfo::creation_time) != Session.SavedCreationTime) {
    // The child wrote its own record: its minutes_left counts from now.
    NoteActivity();
    OwnHost().TimeBase = Input.LastActivity;
  }
  OwnSession().ProgramWasRun = false;
}

void WriteSessionRecord() {
  const std::int32_t left = MinutesLeft();
  // The host reads minutes_left unsigned: a caller past the limit has 0
  // minutes left, not 65535.
  OwnHost().Record.SetU16(ExitInfo::minutes_left,
                          static_cast<std::uint16_t>(std::clamp<std::int32_t>(left, 0, 0xFFFF)));
  OwnHost().Record.SetU16(ExitInfo::time_used_today, static_cast<std::uint16_t>(DailyMinutes() - left));

  std::uint32_t hour, minute, second, hundredths;
  GetTimeOfDay(hour, minute, second, hundredths);
  const ShortString stamp =
      ZeroPadNumber(static_cast<std::uint16_t>(hour)) + ":" + ZeroPadNumber(static_cast<std::uint16_t>(minute));
  OwnHost().Record.SetStr(ExitInfo::creation_time, stamp.view());
  OwnSession().SavedCreationTime = OwnHost().Record.Str(ExitInfo::creation_time);
  OwnHost().TimeBase = static_cast<std::int32_t>(hour * 3600 + minute * 60 + second);

  if (Session.DropKind != DropFileKind::kExitInfo) {
    OwnHost().DropRecord = OwnHost().Record;  // no host reads these drop files back
    return;
  }
  // A failed write is not reported; the host then finds the record it wrote.
  Plat().files->Replace(SessionRecordFile().view(), Host.Record.bytes);
}

namespace {

// Each word stops at 0 and at 65535: a wrapped word would hand the caller
// some 45 days, or tell the host he used that much time today.
void AddMinutes(const FieldDef& field, std::int32_t delta) {
  const std::int32_t v = std::clamp<std::int32_t>(Host.Record.U16(field) + delta, 0, 65535);
  OwnHost().Record.SetU16(field, static_cast<std::uint16_t>(v));
}

}  // namespace

void GiveTime(std::int32_t minutes) {
  const std::int32_t n = static_cast<std::uint16_t>(minutes);
  AddMinutes(ExitInfo::minutes_left, n);
  AddMinutes(ExitInfo::time_used_today, -n);
}

void TakeTime(std::int32_t minutes) {
  const std::int32_t n = static_cast<std::uint16_t>(minutes);
  AddMinutes(ExitInfo::minutes_left, -n);
  AddMinutes(ExitInfo::time_used_today, n);
}

void NoteProgramRun() { OwnSession().ProgramWasRun = true; }

void SetCallerSecurity(std::uint16_t level) { OwnHost().Record.SetU16(ExitInfo::security, level); }

void KeepStatusPage(std::uint8_t page) { OwnHost().Record.SetU8(ExitInfo::status_line, page); }

void SetRunEntry(int index, std::string_view text) { OwnHost().RunTable[static_cast<std::size_t>(index)] = text; }

}  // namespace dudazir
