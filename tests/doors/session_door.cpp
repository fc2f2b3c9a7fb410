// A door that does only the session's part: it reads the host files, writes
// its node activity and a log line, and ends the way its arguments say.
//
//   session_door NODE close     the viewer's normal end: CloseSession, exit 0
//   session_door NODE exit N    KitExit(N)
#include <cstdlib>
#include <string>

#include "kit/drivers/dos_services.h"
#include "kit/drivers/video.h"
#include "kit/input/input_state.h"
#include "kit/session/host_files.h"
#include "kit/session/session_end.h"
#include "kit/session/session_state.h"
#include "kit/session/startup.h"
#include "kit/session/system_log.h"
#include "platform/real_platform.h"
#include "util/formatting.h"

using namespace dudazir;

int main(int argc, char** argv) {
  InstallRealPlatform();
  VideoInit(argv[0]);
  SetProgramParams(argc, argv);
  KitInit();
  if (argc < 3) EndProgram(2);
  Session.NodeNumber = static_cast<std::int16_t>(std::atoi(argv[1]));
  Session.LocalMode = true;
  Session.ComPort = 0;
  Session.SessionSpeed = 0;
  Input.TimeBase = SecondsOfDay();
  Input.LastActivity = Input.TimeBase;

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
