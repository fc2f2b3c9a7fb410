// The built-in sysop chat, the default OnChat hook.
#pragma once

namespace dudazir {

void Chat();

}  // namespace dudazir
