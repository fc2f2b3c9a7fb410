// The news viewer door.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include <dudazir/short_string.h>

namespace moxnews {

// The viewer is a door on the kit: the kit's names read unqualified here.
using namespace dudazir;

inline constexpr int kMaxPromptFrames = 500;
inline constexpr int kMaxPromptFiles = 500;

struct ViewerState {
  ShortString NewsDir;
  ShortString CurrentLine;
  std::uint16_t LineCounter = 0;
  ShortString TopRow, CentreColumn, StepDelay;  // the news file's header lines

  std::vector<ShortString> PromptFrames;  // the frames read; room for kMaxPromptFrames while a prompt runs
  std::int32_t FrameCount = 0;
  char LoopFlag = 'N';
  std::int32_t PromptSpeed = 1;
  std::int32_t PromptColumn = 0;
  ShortString PromptColumnText;
  std::int32_t FrameIndex = 0;
  bool PlayForward = true;
  // No prompt file could be used at the last load: the prompt shows nothing
  // more and only waits for Enter.
  bool PromptMissing = false;
};

inline ViewerState Viewer;

// The texts the door shows of itself.
inline constexpr std::string_view kViewerVersion = "0.02";
inline constexpr std::string_view kNodeActivityText = "Zelkor: Viewing Mox News 0.02";
inline constexpr std::string_view kClosingTitle = "MOX News Bulletin, 0.02";
inline constexpr std::string_view kClosingCredit = "That was the news. Taking you back to the board...";
inline constexpr std::string_view kPromptPattern = "ENTER*.ANS";

// The program: start-up to exit code.
[[noreturn]] void ViewerMain();
// The news directory from the command line, the news file, its pages and the
// closing title: everything between the node activity line and the end of
// the session. Ends the program itself only when the news file is missing.
void ShowNews();
void ApplyLineStyles();
void ShowNewsLine(ShortString line, std::int32_t delay);
void LoadPrompts(std::string_view pattern);
void PagePrompt();

}  // namespace moxnews
