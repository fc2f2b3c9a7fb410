#include "kit/drivers/program_end.h"

#include <cstdlib>

#include "kit/drivers/line_stack.h"
#include "kit/drivers/local_screen.h"
#include "kit/state/kit_state.h"
#include "platform/platform.h"
#include "platform/terminal_identity.h"
#include "util/formatting.h"

namespace dudazir {

void EndProgram(int code) {
  // The last of the output goes to the caller, bounded like every write of
  // an ending call.
  StackEnding(true);
  FlushLineOutput();
  PresentNow();
  // The consoles get the last screen and the end; the node's socket goes
  // with the program, whichever way it ends.
  RunProgramEndLink();
  Plat().ender->End(code);
  std::abort();  // an Ender never returns
}

void RuntimeError(int code) {
  const ShortString line = "Runtime error " + NumToStr(code);
  LocalScreen.WriteText(line.view());
  LocalScreen.WriteText("\r\n");
  TellSysop(line.view());
  EndProgram(code);
}

void TellSysop(std::string_view line) {
  if (Plat().terminal->Headless()) NoticeOnStandardError(line);
}

void NoticeOnStandardError(std::string_view line) {
  // A door run on the caller's connection may have it as standard error too.
  if (const Line* caller = Sys.CurrentLine.get();
      caller && (SameDevice(2, caller->Fd()) || SameDevice(2, caller->WriteFd())))
    return;
  Plat().terminal->Notice(line);
}

}  // namespace dudazir
