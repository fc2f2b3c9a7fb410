// What the session does when a host file it cannot do without is unreadable.
#pragma once

#include <string_view>

#include "kit/drivers/host_paths.h"

namespace dudazir {

// A host file the session cannot do without is unreadable: the title on the
// local screen (nothing more goes to the caller), both host records freed,
// and the program ends with 0. The sysop is told the title and why (standard
// error on a node with no sysop terminal, the host's log when there is one).
[[noreturn]] void HaltForHostFile(std::string_view title, std::string_view why = {});

}  // namespace dudazir
