/*
 * Turns control bytes into blanks, so a message stays one line, then appends it to the configured
 * log; before the host files are loaded, or if appending fails, standard error gets it.
 */
#include <dudazir/log.h>

#include <string>

#include "kit/drivers/program_end.h"
#include "kit/session/system_log.h"
#include "kit/state/kit_state.h"

namespace dudazir {

void DoorLog(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    line += b < 32 || b == 127 ? ' ' : c;
  }
  if (Host.HostFilesLoaded && AppendLogLine(Host.Config.Str(ConfigRa::log_file).view(), line)) return;
  NoticeOnStandardError(LogLineText(line));
}

}  // namespace dudazir
