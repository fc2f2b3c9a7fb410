// The system clock, waiting in poll().
#pragma once

#include "platform/platform.h"

namespace dudazir {

class PosixClock : public Clock {
 public:
  DateTime Now() override;
  void Wait(int maxMs, const WaitSet& set) override;
};

}  // namespace dudazir
