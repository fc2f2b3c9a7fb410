// Child programs that are only recorded.
#pragma once

#include <functional>
#include <vector>

#include "platform/platform.h"

namespace dudazir {

class FakeChildren : public Children {
 public:
  std::uint16_t Run(const ChildCommand& command, int lineFd) override {
    runs.push_back(command);
    lineFds.push_back(lineFd);
    if (onRun) onRun(command);
    return status;
  }
  std::vector<ChildCommand> runs;
  std::vector<int> lineFds;
  std::uint16_t status = 0;
  std::function<void(const ChildCommand&)> onRun;
};

}  // namespace dudazir
