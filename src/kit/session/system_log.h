// Lines appended to the host's system log.
#pragma once

#include <string_view>

// WriteLog is declared in the public header.
#include <dudazir/session.h>

namespace dudazir {

// The line appended to the log a configuration names (log_file, with its
// translation codes), whether or not the host files are loaded.
void AppendLogLine(std::string_view configuredLogFile, std::string_view text);

}  // namespace dudazir
