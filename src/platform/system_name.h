// The operating system the door runs on, as the status line names it.
#pragma once

#include <string>
#include <string_view>

namespace dudazir {

struct SystemName {
  std::string name;               // "Linux"
  unsigned major = 0, minor = 0;  // the kernel's release, "6.8.0-31-generic" giving 6 and 8
};

SystemName RunningSystem();
// The major and minor numbers of a kernel release text ("6.8.0-31-generic":
// 6 and 8); what is not there stays 0.
void ReadRelease(std::string_view release, SystemName& s);

}  // namespace dudazir
