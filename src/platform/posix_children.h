// Child programs started with fork and exec and waited for.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace dudazir {

std::unique_ptr<Children> MakeChildren();

}  // namespace dudazir
