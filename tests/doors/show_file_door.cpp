// A door that shows one text file to the caller on port 1 and ends:
//   show_file_door NAME DIRECTORY
// The session values come from the environment (SHOW_USER, SHOW_HANDLE,
// SHOW_USERDOES, and SHOW_STATUS_PAGE, the status line's page as a session
// record keeps it: none drawn unless it is given), standing in for the
// host's files.
#include <cstdlib>

#include "kit/drivers/caller_line.h"
#include "kit/drivers/dos_services.h"
#include "kit/output/emit_text.h"
#include "kit/output/text_file.h"
#include "kit/session/session_end.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "platform/real_platform.h"
#include "support/test_state.h"
#include "util/formatting.h"

using namespace dudazir;

namespace {
const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  InstallRealPlatform();
  KitInit();
  TestState().session.ComPort = 1;
  TestState().session.SessionSpeed = 19200;
  TestState().session.LocalMode = false;
  if (!OpenLineForPort(1)) return 3;
  TestState().host.HostFilesLoaded = true;
  TestState().host.Record.SetStr(ExitInfo::user_name, Env("SHOW_USER"));
  TestState().host.Record.SetStr(ExitInfo::handle, Env("SHOW_HANDLE"));
  TestState().host.Config.SetU8(ConfigRa::useron_enabled, 1);
  // Time enough for the watch: the limit and inactivity stay far off.
  TestState().host.Record.SetU16(ExitInfo::minutes_left, 60);
  TestState().host.Config.SetU16(ConfigRa::inactivity_timeout, 300);
  TestState().host.TimeBase = SecondsOfDay();
  TestState().input.LastActivity = SecondsOfDay();
  TestState().host.Config.SetStr(ConfigRa::userdoes_path, Env("SHOW_USERDOES"));
  TestState().host.Record.SetU8(ExitInfo::status_line, static_cast<std::uint8_t>(std::atoi(Env("SHOW_STATUS_PAGE"))));
  ShowTextFile(argv[1], argv[2]);
  EmitText("[done]");
  DrainLineOutput();
  EndProgram(0);
}
