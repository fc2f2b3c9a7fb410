// The operating system the door runs on, as the status line names it.
#pragma once

#include <string>

namespace dudazir {

struct SystemName {
  std::string name;               // "Linux"
  unsigned major = 0, minor = 0;  // the kernel's release, "6.8.0-31-generic" giving 6 and 8
};

SystemName RunningSystem();

}  // namespace dudazir
