// The host's configuration files: ReadHostFiles, declared with the start-up calls.
#pragma once

#include <dudazir/startup.h>

namespace dudazir {}  // namespace dudazir
