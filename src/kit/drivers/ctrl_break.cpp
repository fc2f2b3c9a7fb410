#include "kit/drivers/ctrl_break.h"

#include "kit/screen/cell_model.h"
#include "kit/session/session_end.h"
#include "platform/signals.h"

namespace dudazir {

void ServiceBreak() {
  if (!TakeBreak()) return;
  LocalScreen.WriteText("^C\r\n");
  EndProgram(255);
}

}  // namespace dudazir
