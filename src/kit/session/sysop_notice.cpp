#include "kit/session/sysop_notice.h"

#include "kit/drivers/driver_state.h"
#include "kit/session/host_io.h"
#include "kit/session/host_state.h"
#include "kit/session/system_log.h"
#include "platform/platform.h"
#include "platform/terminal_identity.h"
#include "util/string_helpers.h"

namespace dudazir {

void TellSysop(std::string_view line) {
  if (Plat().terminal->Headless()) NoticeOnStandardError(line);
}

void NoticeOnStandardError(std::string_view line) {
  // A door run on the caller's connection may have it as standard error too.
  if (const Line* caller = Sys.CurrentLine.get();
      caller && (SameDevice(2, caller->Fd()) || SameDevice(2, caller->WriteFd())))
    return;
  Plat().terminal->Notice(line);
}

void LogForSysop(std::string_view text) {
  if (Host.HostFilesLoaded) {
    WriteLog(text);
    return;
  }
  ConfigRecord config;
  if (ReadRecordAt("CONFIG.RA", 0, config.bytes) != 0 &&
      ReadRecordAt(SystemFile("CONFIG.RA").view(), 0, config.bytes) != 0)
    return;
  AppendLogLine(config.Str(ConfigRa::log_file).view(), text);
}

}  // namespace dudazir
