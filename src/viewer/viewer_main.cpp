#include "kit/session/session_end.h"
#include "kit/session/startup.h"
#include "viewer/viewer.h"

void ViewerMain() {
  KitInit();
  ParseCommandLine();
  EndProgram(0);
}
