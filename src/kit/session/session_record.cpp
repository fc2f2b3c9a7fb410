#include "kit/session/session_record.h"

#include <algorithm>
#include <string>

#include "kit/drivers/dos_services.h"
#include "kit/input/input_state.h"
#include "kit/input/time_keeping.h"
#include "kit/session/drop_file_session.h"
#include "kit/session/host_io.h"
#include "kit/session/host_state.h"
#include "kit/session/session_state.h"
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
    Host.Record = fresh;
  } else {
    // Other drop files were read once; the record lives on in memory.
    Host.Record = Host.DropRecord;
  }
  Host.Record.SetU16(ExitInfo::door_baud, static_cast<std::uint16_t>(Session.SessionSpeed));
  if (Session.ProgramWasRun && Host.Record.Str(ExitInfo::creation_time) != Session.SavedCreationTime) {
    // The child wrote its own record: its minutes_left counts from now.
    Input.LastActivity = SecondsOfDay();
    Input.TimeBase = Input.LastActivity;
  }
  Session.ProgramWasRun = false;
}

void WriteSessionRecord() {
  const std::int32_t left = MinutesLeft();
  // The host reads minutes_left unsigned: a caller past the limit has 0
  // minutes left, not 65535.
  Host.Record.SetU16(ExitInfo::minutes_left, static_cast<std::uint16_t>(std::clamp<std::int32_t>(left, 0, 0xFFFF)));
  Host.Record.SetU16(ExitInfo::time_used_today, static_cast<std::uint16_t>(DailyMinutes() - left));

  std::uint32_t hour, minute, second, hundredths;
  GetTimeOfDay(hour, minute, second, hundredths);
  const ShortString stamp =
      ZeroPadNumber(static_cast<std::uint16_t>(hour)) + ":" + ZeroPadNumber(static_cast<std::uint16_t>(minute));
  Host.Record.SetStr(ExitInfo::creation_time, stamp.view());
  Session.SavedCreationTime = Host.Record.Str(ExitInfo::creation_time);
  Input.TimeBase = static_cast<std::int32_t>(hour * 3600 + minute * 60 + second);

  if (Session.DropKind != DropFileKind::kExitInfo) {
    Host.DropRecord = Host.Record;  // no host reads these drop files back
    return;
  }
  // A failed write is not reported; the host then finds the record it wrote.
  Plat().files->Replace(SessionRecordFile().view(), Host.Record.bytes);
}

}  // namespace dudazir
