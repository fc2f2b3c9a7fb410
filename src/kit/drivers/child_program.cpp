#include "kit/drivers/child_program.h"

#include "kit/drivers/line_stack.h"
#include "kit/state/kit_state.h"
#include "platform/launcher.h"

namespace dudazir {

std::uint16_t RunChildProgram(std::string_view command) { return RunChildProgram(command, nullptr); }

std::uint16_t RunChildProgram(std::string_view command, ChildRelay* console) {
  // The child writes to the line itself: what the door sent goes first.
  FlushLineOutput();
  const Line* line = Sys.CurrentLine.get();
  return RunCommand(command, line && line->Inheritable() ? line->Fd() : -1, console);
}

}  // namespace dudazir
