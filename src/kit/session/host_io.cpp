/*
 * Ends the program when a needed host file is unreadable.
 */
#include "kit/session/host_io.h"

#include <string>

#include "kit/output/colour_codes.h"
#include "kit/session/session_end.h"
#include "kit/session/sysop_notice.h"
#include "kit/state/kit_state.h"

namespace dudazir {

void HaltForHostFile(std::string_view title, std::string_view why) {
  LocalScreen.LocalAttr = 15;
  LocalScreen.ClrScr();
  OwnSession().LocalMode = true;  // nothing more goes to the caller
  DrawTitleBar(2, 0, title, static_cast<char>(196));
  std::string told(title);
  if (!why.empty()) told += " (" + std::string(why) + ")";
  TellSysop(told);
  LogForSysop(told);
  OwnHost().Record.Clear();
  OwnHost().Config.Clear();
  // KitExit runs CloseSession, which returns at once while this is false; otherwise it would write
  // out the record just cleared.
  OwnHost().HostFilesLoaded = false;
  KitExit(0);
}

}  // namespace dudazir
