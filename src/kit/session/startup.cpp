#include "kit/session/startup.h"

#include "kit/console/cell_model.h"
#include "kit/console/chat.h"
#include "kit/console/console_state.h"
#include "kit/console/presenter.h"
#include "kit/console/renderer.h"
#include "kit/input/input_state.h"
#include "kit/macros/macro_state.h"
#include "kit/output/output_state.h"
#include "kit/session/host_state.h"
#include "kit/session/session_end.h"
#include "kit/session/session_state.h"
#include "platform/multitasker.h"
#include "platform/platform_state.h"

void ResetKitState() {
  std::vector<ShortString> params = std::move(Session.Params);
  Session = {};
  Session.Params = std::move(params);
  Session.Hooks.OnUserEdit = [] {};
  Session.Hooks.OnChat = [] { Chat(); };
  Session.Hooks.BeforeRun = [] {};
  Session.Hooks.BeforeExit = [] {};
  Session.Hooks.OnHelp = [] { ShowHelp(); };
  Session.Hooks.OnCarrierLost = [] {};
  Session.Hooks.OnIdle = [] {};
  Session.Hooks.OnWho = [](std::int16_t) {};
  Host = {};
  Output = {};
  Input = {};
  Macro = {};
  Sysop = {};
  Renderer = {};
  LocalScreen = {};
  const ShortString programDir = Sys.ProgramDir;
  Sys = {};
  Sys.ProgramDir = programDir;  // set once by VideoInit
  InvalidatePresentation();
}

void KitInit() {
  ResetKitState();
  DetectMultitasker();
}

void SetProgramParams(int argc, char** argv) {
  Session.Params.clear();
  for (int i = 1; i < argc; ++i) Session.Params.emplace_back(argv[i]);
}

void ParseCommandLine() {
  // The command-line grammar lands with the start-up work.
}

void ShowHelp() { KitExit(0); }
