// Start-up: the kit's defaults, the command line and the help screen. The
// door-facing calls are declared in the public header.
#pragma once

#include <dudazir/startup.h>

namespace dudazir {

// Opens the caller's line for the session's port (nothing in local mode);
// a line that cannot be opened is told to the sysop and ends the door.
void OpenSessionLine();

}  // namespace dudazir
