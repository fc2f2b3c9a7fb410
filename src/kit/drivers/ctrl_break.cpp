/*
 * Echoes the break on the local screen, then ends the program, never returning.
 */
#include "kit/drivers/ctrl_break.h"

#include "kit/drivers/program_end.h"
#include "kit/state/kit_state.h"
#include "platform/signals.h"

namespace dudazir {

void ActOnBreak() {
  LocalScreen.WriteText("^C\r\n");
  EndProgram(255);
}

}  // namespace dudazir
