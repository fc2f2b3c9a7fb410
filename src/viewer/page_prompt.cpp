#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <dudazir/key_codes.h>
#include "kit/drivers/caller_line.h"
#include "kit/drivers/dos_services.h"
#include "kit/drivers/text_reader.h"
#include "kit/input/keys.h"
#include "kit/input/time_keeping.h"
#include "kit/output/emit_text.h"
#include "kit/session/session_end.h"
#include "kit/state/kit_state.h"
#include "platform/dos_error.h"
#include "platform/platform.h"
#include "util/formatting.h"
#include "util/random.h"
#include "util/string_helpers.h"
#include "viewer/viewer.h"

namespace moxnews {

namespace {

// The prompt directory, with or without its trailing separator as the sysop set it.
ShortString PromptsDir() { return EndWithSeparator(Plat().env->Get("PROMPTS").value_or("")); }

// Room for every frame a prompt may have, taken at once so that a prompt
// never runs out of it; only the frames read are written into it, so the
// rest of it never becomes resident.
void ProvideFrameRoom() {
  if (Viewer.PromptFrames.capacity() >= kMaxPromptFrames) return;
  try {
    Viewer.PromptFrames.reserve(kMaxPromptFrames);
  } catch (const std::bad_alloc&) {
    RuntimeError(DosError::kHeapOverflow);
  }
}

void ReleaseFrameRoom() { std::vector<ShortString>().swap(Viewer.PromptFrames); }

struct FrameRoom {
  FrameRoom() { ProvideFrameRoom(); }
  ~FrameRoom() { ReleaseFrameRoom(); }
};

// The first files of the prompt directory that match, in directory order.
std::vector<std::string> PromptFileNames(const ShortString& dir, std::string_view pattern) {
  std::vector<std::string> names;
  for (DirEntry& entry : Plat().files->List((dir + pattern).view())) {
    if (entry.isDir || entry.hidden) continue;
    names.push_back(std::move(entry.name));
    if (names.size() == kMaxPromptFiles) break;
  }
  return names;
}

void ResetPlay() {
  Viewer.FrameIndex = 0;
  Viewer.PlayForward = true;
}

// The frame of this step, moving the play position on. Frames play 1..N and
// back (loop flag "Y") or 1..N again; a prompt without frames shows an empty
// one at every step.
ShortString NextFrame() {
  if (Viewer.FrameCount <= 0) {
    Viewer.FrameIndex = 0;
    return {};
  }
  Viewer.FrameIndex += Viewer.PlayForward ? 1 : -1;
  ShortString frame;
  if (Viewer.FrameIndex >= 1 && Viewer.FrameIndex <= Viewer.FrameCount)
    frame = Viewer.PromptFrames[static_cast<std::size_t>(Viewer.FrameIndex - 1)];
  if (!Viewer.PlayForward && Viewer.FrameIndex == 1) {
    Viewer.PlayForward = true;
    Viewer.FrameIndex = 0;  // so frame 1 shows again at the turn
  }
  if (Viewer.FrameIndex == Viewer.FrameCount) {
    // A single frame has nothing to play backward through: it repeats.
    if (Viewer.LoopFlag == 'Y' && Viewer.FrameCount > 1)
      Viewer.PlayForward = !Viewer.PlayForward;
    else
      Viewer.FrameIndex = 0;
  }
  return frame;
}

std::int32_t FrameDelay() {
  const std::int64_t hundredths = std::int64_t{Viewer.PromptSpeed} * 5;
  return static_cast<std::int32_t>(std::min<std::int64_t>(hundredths, std::numeric_limits<std::int32_t>::max()));
}

// The pause after a frame, with the keys that arrive meanwhile taken: Enter
// (or a lost carrier, which GetKey answers with Enter) ends it at once, DEL
// asks for another prompt once the pause is over, and any other key is
// dropped without cutting the pause short. A flood of typeahead so costs one
// frame per pause, not one frame per key.
std::int32_t FramePause() {
  const std::int32_t delay = FrameDelay();
  const std::int32_t start = ClockHundredths();
  std::int32_t asked = 0;
  for (;;) {
    while (LocalKeyReady() || RemoteKeyReady() || Input.CarrierLost) {
      const std::int32_t key = GetKey();
      if (key == KeyCode::kEnter) return KeyCode::kEnter;
      if (key == KeyCode::kDelByte || key == KeyCode::kDel) asked = key;
    }
    const std::int32_t elapsed = ClockHundredths() - start;
    // Past midnight the clock starts again from 0: the pause ends there.
    if (elapsed < 0 || elapsed >= delay) return asked;
    DelayAnyKey(delay - elapsed);
  }
}

}  // namespace

void LoadPrompts(std::string_view pattern) {
  ProvideFrameRoom();
  const ShortString dir = PromptsDir();
  const std::vector<std::string> names = PromptFileNames(dir, pattern);
  FileHandle handle;
  if (!names.empty()) {
    Randomize();
    const std::string& name = names[static_cast<std::size_t>(RandomNumber(static_cast<std::int32_t>(names.size())))];
    int error = 0;
    handle = Plat().files->Open((dir + name).view(), OpenMode::kRead, error);
  }

  ResetPlay();
  Viewer.FrameCount = 0;
  Viewer.PromptFrames.clear();
  if (!handle.IsOpen()) {
    ClearScreen();
    WriteColour(0, 15, 0, "No prompts found!");
    DelayAnyKey(100);
    Viewer.PromptMissing = true;
    Viewer.LoopFlag = 'N';
    Viewer.PromptSpeed = 1;
    Viewer.PromptColumn = 0;
    Viewer.PromptColumnText = NumToStr(0);
    return;
  }
  Viewer.PromptMissing = false;

  // The header: count, blank, loop flag, text up to a blank, speed, blank,
  // column. An item that is not a number reads as 0.
  TextReader prompt(std::move(handle));
  const std::int32_t count = prompt.ReadNumber();
  prompt.ReadChar();
  Viewer.LoopFlag = static_cast<char>(prompt.ReadChar());
  prompt.SkipPastBlank();
  const std::int32_t speed = prompt.ReadNumber();
  prompt.ReadChar();
  const std::int32_t column = prompt.ReadNumber();
  prompt.ReadLine();
  EmitText("@X0F\r\x1b[K");

  const std::int32_t wanted = std::clamp<std::int32_t>(count, 0, kMaxPromptFrames);
  while (!prompt.AtEnd() && Viewer.FrameCount < wanted) {
    Viewer.PromptFrames.push_back(prompt.ReadLine());
    ++Viewer.FrameCount;
  }
  if (const int error = prompt.Close()) RuntimeError(error);

  // A negative speed would leave no pause between frames and flood the line.
  Viewer.PromptSpeed = static_cast<std::int32_t>(std::min<std::int64_t>(
      std::int64_t{std::max<std::int32_t>(speed, 0)} + 1, std::numeric_limits<std::int32_t>::max()));
  Viewer.PromptColumn = column;
  Viewer.PromptColumnText = NumToStr(column);
}

void PagePrompt() {
  const FrameRoom room;
  LoadPrompts(kPromptPattern);
  std::int32_t key;
  do {
    if (Viewer.PromptMissing) {
      // Nothing to play: wait for Enter (or a DEL that finds a prompt now).
      key = GetKey();
    } else {
      const ShortString frame = NextFrame();
      EmitText("\r");
      if (Viewer.PromptColumn > 1)
        EmitText(("\x1b[" + Viewer.PromptColumnText + "C" + frame).view());
      else
        EmitText(frame.view());
      // GetKey answers Enter once the carrier is gone, so a prompt whose
      // caller has left ends even where the loss does not end the program.
      key = FramePause();
    }
    // GetKey turns the caller's byte 127 into the Del key, and the sysop's Del
    // key arrives as it too: both ask for another prompt.
    if (key == KeyCode::kDelByte || key == KeyCode::kDel) LoadPrompts(kPromptPattern);
  } while (key != KeyCode::kEnter);
}

}  // namespace moxnews
