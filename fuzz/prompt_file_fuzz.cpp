// A prompt file as the page prompt loads it: the header read item by item,
// then the frames, played forward, backward and reloaded with DEL. The first
// input byte says how the caller types: how many DELs come before Enter, and
// how many writes go by before the first key.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_target.h"
#include "viewer_fuzz_rig.h"

using namespace dudazir;
using namespace moxnews;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ViewerFuzzRig rig;
  static const bool once = [] {
    rig.Write("news/moxnews.txt", std::string_view("2\r\n40\r\n0\r\nfirst page\r\n~\r\nsecond page\r\n"));
    rig.Write("news/moxnews.ans", std::string_view("HEADER\r\n"));
    return true;
  }();
  (void)once;
  ViewerFuzzRig::Script script;
  if (size > 0) {
    script.keys = std::string(data[0] & 0x0f, '\x7f') + "\r";
    script.quietWrites = (data[0] >> 4) * 8;
    ++data;
    --size;
  }
  rig.Write("prompts/ENTER1.ANS", std::string_view(reinterpret_cast<const char*>(data), size));
  const int code = rig.RunViewer(script);
  if (code != 0) __builtin_trap();
  return 0;
}
