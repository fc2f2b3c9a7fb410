// Lines appended to the host's system log.
#pragma once

#include <string_view>

// WriteLog is declared in the public header.
#include <dudazir/session.h>

namespace dudazir {

// The line appended to the log a configuration names (log_file, with its
// translation codes), whether or not the host files are loaded. False when
// nothing was written: no log named, no such log, or a disk that took none.
bool AppendLogLine(std::string_view configuredLogFile, std::string_view text);

// A log line as the kit writes it, without its line end: "> 07-Mar 14:05:09
// RA01 " and the text.
std::string LogLineText(std::string_view text);

}  // namespace dudazir
