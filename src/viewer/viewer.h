// The news viewer door.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "util/short_string.h"

inline constexpr int kMaxPromptFrames = 500;
inline constexpr int kMaxPromptFiles = 500;

struct ViewerState {
  ShortString NewsDir;
  ShortString CurrentLine;
  std::uint16_t LineCounter = 0;
  ShortString TopRow, CentreColumn, StepDelay;  // the news file's header lines

  std::vector<ShortString> PromptFrames;  // room for kMaxPromptFrames while a prompt runs
  std::int32_t FrameCount = 0;
  char LoopFlag = 'N';
  std::int32_t PromptSpeed = 1;
  std::int32_t PromptColumn = 0;
  ShortString PromptColumnText;
  std::int32_t FrameIndex = 0;
  bool PlayForward = true;
};

inline ViewerState Viewer;

// The program: start-up to exit code.
[[noreturn]] void ViewerMain();
void ApplyLineStyles();
void ShowNewsLine(ShortString line, std::int32_t delay);
void LoadPrompts(std::string_view pattern);
void PagePrompt();
