// What the kit's drivers keep: the caller's line, the environment found at
// start and the program's directory.
#pragma once

#include <cstdint>
#include <memory>

#include <dudazir/short_string.h>
#include "kit/drivers/line_stack.h"
#include "platform/platform.h"

namespace dudazir {

struct DriverState {
  std::unique_ptr<Line> CurrentLine;  // the line FossilInit opened; null in local mode
  LineStackState Stack;               // what the kit does with the bytes on it
  std::uint16_t Multitasker = 0;
  std::uint16_t MultitaskerVersion = 0;
  ShortString SystemName;  // what code 0 is called: the system found ("Linux"); empty for DOS
  ShortString ProgramDir;  // the program's directory in DOS form, ending in "\"
};

inline DriverState Sys;

}  // namespace dudazir
