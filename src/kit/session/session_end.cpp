#include "kit/session/session_end.h"

#include <cstdlib>

#include "kit/console/cell_model.h"
#include "kit/console/presenter.h"
#include "kit/session/host_state.h"
#include "kit/session/session_state.h"
#include "platform/platform.h"
#include "util/formatting.h"

void WriteNodeActivity(std::string_view text) { Session.NodeActivityText = text; }

void CloseSession() { Host.HostFilesLoaded = false; }

void KitExit(std::uint8_t code) {
  if (Session.Hooks.BeforeExit) Session.Hooks.BeforeExit();
  CloseSession();
  EndProgram(code);
}

void EndProgram(int code) {
  PresentNow();
  Plat().ender->End(code);
  std::abort();  // an Ender never returns
}

void RuntimeError(int code) {
  LocalScreen.WriteText("Runtime error ");
  LocalScreen.WriteText(NumToStr(code).view());
  LocalScreen.WriteText("\r\n");
  EndProgram(code);
}
