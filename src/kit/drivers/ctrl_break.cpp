#include "kit/drivers/ctrl_break.h"

#include "kit/screen/cell_model.h"
#include "kit/session/session_end.h"
#include "platform/signals.h"

void ServiceBreak() {
  if (!TakeBreak()) return;
  LocalScreen.WriteText("^C\r\n");
  EndProgram(255);
}
