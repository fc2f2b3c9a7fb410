// What the platform layer keeps: the serial driver's port and line, the
// environment found at start, the screen and the program's directory.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/platform.h"
#include "util/short_string.h"

struct PlatformState {
  std::uint16_t FossilPort = 0;
  std::unique_ptr<Line> CurrentLine;  // the line FossilInit opened; null in local mode
  std::uint16_t Multitasker = 0;
  std::uint16_t MultitaskerVersion = 0;
  ShortString ProgramDir;  // the program's directory in DOS form, ending in "\"
  std::uint16_t ScreenSeg = 0xB800;
  std::uint16_t ActivePage = 0;
  std::uint16_t PageOffset = 0;
};

inline PlatformState Sys;
