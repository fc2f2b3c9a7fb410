// Ends the program by throwing, so that a test can see the exit code.
#pragma once

#include "platform/platform.h"

namespace dudazir {

struct ProgramEnded {
  int code;
};

class FakeEnder : public Ender {
 public:
  [[noreturn]] void End(int code) override {
    ++ends;
    throw ProgramEnded{code};
  }
  int ends = 0;
};

}  // namespace dudazir
