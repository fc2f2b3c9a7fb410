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
  void SetSideWork(ChildSideWork* work) override { side = work; }
  std::vector<ChildCommand> runs;
  ChildSideWork* side = nullptr;  // what a real wait would serve meanwhile
  std::vector<int> lineFds;
  std::uint16_t status = 0;
  std::function<void(const ChildCommand&)> onRun;
};

}  // namespace dudazir
