#include "kit/console/program_runner.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "kit/console/console_server.h"
#include "kit/drivers/caller_line.h"
#include "kit/drivers/child_program.h"
#include "kit/drivers/dos_services.h"
#include "kit/drivers/local_screen.h"
#include "kit/input/keys.h"
#include "kit/input/time_keeping.h"
#include "kit/macros/macros.h"
#include "kit/output/emit_text.h"
#include "kit/screen/cell_model.h"
#include "kit/session/command_codes.h"
#include "kit/session/session_end.h"
#include "kit/session/session_record.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "platform/launcher.h"
#include "platform/platform.h"
#include "util/formatting.h"
#include "util/string_helpers.h"

namespace dudazir {

void RunProgram(std::string_view command) {
  const ShortString line(command);  // the caller's text may live in state the steps below change
  SetColour(0, 7, 0);
  if (Session.Hooks.BeforeRun) Session.Hooks.BeforeRun();
  WriteSessionRecord();
  const std::string directory = Plat().files->CurrentDir();

  // The child may use the whole screen; the status line comes back at the next refresh.
  SetLocalWindow(1, 1, 80, 25);
  LocalScreen.ClrScr();
  NoteProgramRun();

  PresentNow();
  const ShortString translated = TranslateCommand(line.view(), TranslateFor::kCommand);
  if (ChildRelay* console = BeginConsoleProgram()) {
    // The hot key came from a console attached over the node's socket: the
    // child runs on a pseudo-terminal relayed to it, and the sysop's
    // terminal, if the node has one, keeps showing the door.
    RunChildProgram(translated.view(), console);
    EndConsoleProgram();
  } else {
    Plat().terminal->Release();
    RunChildProgram(translated.view());
    Plat().terminal->Reclaim();
    EndConsoleProgram();  // the consoles watching get their screen back
  }
  InvalidatePresentation();

  const ShortString activity = Session.NodeActivityText;
  WriteNodeActivity(activity.view());
  NoteActivity();
  if (const int error = Plat().files->ChangeDir(directory); error != 0) RuntimeError(error);
  ReadSessionRecord();
  NoteActivity();
  OpenSessionLine();
  ClearScreen();
  NoteActivity();
  SetLocalWindow(1, 1, 80, 24);
  NoteActivity();
}

}  // namespace dudazir
