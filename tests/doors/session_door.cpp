// A door that does only the session's part: it reads the host files, writes
// its node activity and a log line, and ends the way its arguments say.
//
//   session_door NODE close     the viewer's normal end: CloseSession, exit 0
//   session_door NODE exit N    KitExit(N)
#include <cstdlib>
#include <string>

#include "kit/drivers/dos_services.h"
#include "kit/session/host_files.h"
#include "kit/session/session_end.h"
#include "kit/session/startup.h"
#include "kit/session/system_log.h"
#include "kit/state/kit_state.h"
#include "platform/real_platform.h"
#include "support/test_state.h"
#include "util/formatting.h"

using namespace dudazir;

int main(int argc, char** argv) {
  InstallRealPlatform();
  SetProgramParams(argc, argv);
  KitInit();
  if (argc < 3) EndProgram(2);
  TestState().session.NodeNumber = static_cast<std::int16_t>(std::atoi(argv[1]));
  TestState().session.LocalMode = true;
  TestState().session.ComPort = 0;
  TestState().session.SessionSpeed = 0;
  TestState().host.TimeBase = SecondsOfDay();
  TestState().input.LastActivity = TestState().host.TimeBase;

  ReadHostFiles();
  WriteNodeActivity("In the session door");
  WriteLog("session door: started");
  const std::string how = argv[2];
  if (how == "close") {
    CloseSession();
    EndProgram(0);
  }
  KitExit(static_cast<std::uint8_t>(argc > 3 ? std::atoi(argv[3]) : 0));
}
