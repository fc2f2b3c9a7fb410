// The system clock, waiting in poll().
#pragma once

#include <ctime>

#include "platform/platform.h"

namespace dudazir {

class PosixClock : public Clock {
 public:
  DateTime Now() override;
  void Wait(int maxMs, const WaitSet& set) override;

 private:
  // The local date and time of the last whole second asked for: a key
  // loop asks many times a second, and the conversion (time zone rules
  // included) is the costly part.
  time_t second_ = -1;
  DateTime local_;
};

}  // namespace dudazir
