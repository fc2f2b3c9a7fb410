// The news file as the viewer reads it: header lines, bulletin lines, page
// breaks, Ctrl-Z, over-long lines and any bytes at all, shown to a caller who
// keeps pressing Enter.
#include <cstdint>
#include <string_view>

#include "fuzz_target.h"
#include "viewer_fuzz_rig.h"

using namespace dudazir;
using namespace moxnews;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ViewerFuzzRig rig;
  static const bool once = [] {
    rig.Write("news/moxnews.ans", std::string_view("\x1b[2J\x1b[1;1HHEADER\r\n"));
    rig.Write("prompts/ENTER1.ANS", std::string_view("2 Y x 1 5\r\nPress Enter\r\nPRESS ENTER\r\n"));
    return true;
  }();
  (void)once;
  rig.Write("news/moxnews.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  const int code = rig.RunViewer({});
  // The bulletin ends normally, or through the carrier loss of a runaway run.
  if (code != 0) __builtin_trap();
  return 0;
}
