// A small door for the sysop's keys: it starts a session as any door does,
// echoes what the caller types and waits, with every hot key working, until
// the caller or the sysop presses Esc.
#include <cstdint>

#include "kit/input/keys.h"
#include "kit/output/emit_text.h"
#include "kit/session/host_files.h"
#include "kit/session/session_end.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "platform/real_platform.h"
#include "support/test_state.h"

using namespace dudazir;

int main(int argc, char** argv) {
  InstallRealPlatform();
  SetProgramParams(argc, argv);
  KitInit();
  TestState().session.DoorVersion = "sysop door";
  ParseCommandLine();
  ReadHostFiles();
  WriteNodeActivity("is trying the sysop's keys");
  EmitText("SYSOP DOOR READY\r\n");
  for (;;) {
    const std::int32_t k = GetKey();
    if (k == 27) break;
    if (k >= 32 && k < 256) {
      const char c = static_cast<char>(k);
      EmitText(std::string_view(&c, 1));
    }
  }
  EmitText("\r\nSYSOP DOOR DONE\r\n");
  CloseSession();
  EndProgram(0);
}
