// Caller values of any bytes through the translation codes: a command that
// names them gets each back as one argument, never more and never changed,
// and a file name built from them stays in its directory.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_clock.h"
#include "fuzz_target.h"
#include "kit/console/program_runner.h"
#include "kit/session/command_codes.h"
#include "kit/state/kit_state.h"
#include "platform/launcher.h"
#include "platform/platform.h"
#include "support/test_state.h"

using namespace dudazir;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

FakeClock fuzzClock;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool installed = [] {
    Platform p;
    p.clock = &fuzzClock;
    InstallPlatform(p);
    return true;
  }();
  (void)installed;

  // Three values separated by newlines: first name, last name, file area path.
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string parts[3];
  for (int i = 0; i < 3; ++i) {
    const std::size_t nl = in.find('\n');
    parts[i] = std::string(in.substr(0, nl).substr(0, 60));
    in = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);
  }
  TestState().host.HostFilesLoaded = true;
  TestState().host.FirstName = parts[0];
  TestState().host.LastName = parts[1];
  TestState().host.FileAreaPath = parts[2];

  const ShortString command = TranslateCommand("X.EXE *F *L *0");
  const ChildCommand child = ResolveCommand(command.view());
  Check(child.program == "X.EXE");
  // Whole when nothing was cut: neither the text at 255 nor the tail at 127.
  if (command.size() - 6 <= 127) {
    // Empty values vanish, as an empty word did; NULs never reach a program.
    std::vector<std::string> expected;
    for (std::string& v : parts) {
      std::erase(v, '\0');
      if (!v.empty()) expected.push_back(v);
    }
    Check(child.args == expected);
  }

  // Values next to each other and next to the name's own dots and separators.
  for (const char* pattern : {"C:\\LOGS\\*F*L*0.LOG", "C:\\LOGS\\.*F\\*L.\\*0", "C:\\LOGS\\*F.*L"}) {
    const ShortString name = TranslateCommand(pattern, TranslateFor::kFileName);
    Check(name.view().substr(0, 8) == "C:\\LOGS\\");
    const std::string_view rest = name.view().substr(8);
    Check(rest.find(':') == std::string_view::npos);
    Check(rest.find("..") == std::string_view::npos);
  }
  return 0;
}
