// Words for the sysop when the door cannot do what it was started for: the
// help screen, a session that cannot start, a line that cannot be opened.
#pragma once

#include <string_view>

#include "kit/drivers/program_end.h"

namespace dudazir {

// The text as a line of the host's log, when the door can find one: the
// configured log while the host files are loaded; before that (or after
// they failed) the log_file of a CONFIG.RA in the current directory or in
// RA. As every log line, appended to a log that exists, never created.
void LogForSysop(std::string_view text);

}  // namespace dudazir
