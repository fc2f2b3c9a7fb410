// A minimal door on the kit: echoes the caller's printable keys until ESC.
// End-to-end tests and benchmarks run it on real lines.
//   ECHO_DOOR_ACTIVITY  a host path: at the kit's exit, the node activity file
//                       of that path is copied beside it as "<path>.seen", so
//                       a test can read what it held before the kit deleted it
#include <cstdlib>
#include <filesystem>
#include <string>

#include <dudazir/hooks.h>
#include "kit/input/keys.h"
#include "kit/output/emit_text.h"
#include "kit/session/host_files.h"
#include "kit/session/session_end.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "platform/real_platform.h"

using namespace dudazir;

int main(int argc, char** argv) {
  InstallRealPlatform();
  KitInit();
  if (const char* activity = std::getenv("ECHO_DOOR_ACTIVITY")) {
    const std::string path = activity;
    DoorHooks().BeforeExit = [path] {
      std::error_code ec;
      std::filesystem::copy_file(path, path + ".seen", std::filesystem::copy_options::overwrite_existing, ec);
    };
  }
  SetProgramParams(argc, argv);
  ParseCommandLine();
  ReadHostFiles();
  WriteNodeActivity("echo door");
  for (;;) {
    const std::int32_t key = GetKey();  // a lost carrier ends the program inside
    if (key == 27) break;
    if (key >= 32 && key <= 255 && key != 127) {
      const char ch = static_cast<char>(key);  // one character is never a code
      EmitText(std::string_view(&ch, 1));
    }
  }
  CloseSession();
  EndProgram(0);
}
