// Door text and arguments, alternating, through the formatted output with
// the host records loaded: every argument reaches the caller as it stands
// (an ESC as "^[", the kit's byte 1 dropped), in its order, whatever codes
// the door's text around it holds and however long either is.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_target.h"
#include "kit/door/format.h"
#include "kit/door/kit_init.h"
#include "kit/drivers/caller_line.h"
#include "kit/state/kit_state.h"
#include "support/fake_platform.h"
#include "support/test_state.h"

using namespace dudazir;

namespace {

FakePlatform fakes;

const std::filesystem::path& Setup() {
  static const std::filesystem::path dir = [] {
    fakes.Install();
    char templ[] = "/tmp/format-fuzz-XXXXXX";
    return std::filesystem::path(::mkdtemp(templ));
  }();
  return dir;
}

// Takes a length byte and that many bytes (as far as they go).
std::string_view Take(std::string_view& in) {
  if (in.empty()) return {};
  const std::size_t n = std::min<std::size_t>(static_cast<std::uint8_t>(in[0]), in.size() - 1);
  const std::string_view part = in.substr(1, n);
  in.remove_prefix(1 + n);
  return part;
}

std::string Shown(std::string_view argument) {
  std::string out;
  for (const char c : argument) {
    if (c == '\x1b')
      out += "^[";
    else if (c != '\x01')
      out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& dir = Setup();
  std::string_view in(reinterpret_cast<const char*>(data), size);
  ResetKitState();
  fakes.line.sent.clear();
  TestState().session.LocalMode = false;
  TestState().session.ComPort = 1;
  TestState().session.SessionSpeed = 19200;
  OpenLineForPort(1);
  TestState().host.HostFilesLoaded = true;
  TestState().host.Record.SetStr(ExitInfo::user_name, "John @NAME@ Smith");
  TestState().host.Record.SetStr(ExitInfo::handle, "@X1F@HANDLE@");
  TestState().host.Record.SetU16(ExitInfo::minutes_left, 60);
  TestState().host.Config.SetU16(ConfigRa::inactivity_timeout, 300);

  std::vector<std::string> expected;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);  // a hang-up writes the record here
  try {
    FormatSink sink;
    for (int piece = 0; !in.empty() && piece < 64; ++piece) {
      const bool argument = (static_cast<std::uint8_t>(in[0]) & 1) != 0;
      in.remove_prefix(1);
      const std::string_view text = Take(in);
      if (argument) {
        sink.Inert(text);
        expected.push_back(Shown(text));
      } else {
        sink.Text(text);
      }
    }
    sink.Flush();
  } catch (const ProgramEnded&) {
    expected.clear();  // the door's own @MOXCLIK@ ended the call
  }
  std::filesystem::current_path(before);
  std::size_t from = 0;
  for (const std::string& e : expected) {
    const std::size_t at = fakes.line.sent.find(e, from);
    if (at == std::string::npos) std::abort();  // an argument was lost, cut or changed
    from = at + e.size();
  }
  return 0;
}
