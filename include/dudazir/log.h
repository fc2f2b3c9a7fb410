// The door's own log lines.
#pragma once

#include <string_view>

namespace dudazir {

// One line in the kit's log format, "> 07-Mar 14:05:09 RA01 " and the text:
// in the host's log where there is one (CONFIG.RA's log_file, while the host
// files are loaded), else on the door's standard error (unless that is the
// caller's line, or the sysop's terminal showing the local screen). Control
// characters in the text become blanks, so that one call is one line.
// WriteLog (session.h) writes only to the host's log.
void DoorLog(std::string_view text);

}  // namespace dudazir
