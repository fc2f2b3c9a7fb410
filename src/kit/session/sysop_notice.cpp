/*
 * Picks the log that a line for the sysop goes into, and leaves the writing to WriteLog or
 * AppendLogLine.
 */
#include "kit/session/sysop_notice.h"

#include "kit/drivers/host_paths.h"
#include "kit/session/system_log.h"
#include "kit/state/kit_state.h"
#include "platform/platform.h"
#include "platform/terminal_identity.h"
#include "util/string_helpers.h"

namespace dudazir {

void LogForSysop(std::string_view text) {
  if (Host.HostFilesLoaded) {
    WriteLog(text);
    return;
  }
  ConfigRecord config;
  // The second read happens only when the first fails; when both fail, the text is dropped without
  // a word.
  if (ReadRecordAt("CONFIG.RA", 0, config.bytes) != 0 &&
      ReadRecordAt(SystemFile("CONFIG.RA").view(), 0, config.bytes) != 0)
    return;
  AppendLogLine(config.Str(ConfigRa::log_file).view(), text);
}

}  // namespace dudazir
