// A minimal door on the kit: echoes the caller's printable keys until ESC.
// End-to-end tests and benchmarks run it on real lines.
#include "kit/input/keys.h"
#include "kit/output/emit_text.h"
#include "kit/session/host_files.h"
#include "kit/session/session_end.h"
#include "kit/session/startup.h"
#include "platform/real_platform.h"
#include "platform/video.h"

int main(int argc, char** argv) {
  InstallRealPlatform();
  VideoInit(argv[0]);
  KitInit();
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
