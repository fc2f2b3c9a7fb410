// Arbitrary texts and caller values through the macro expander, with the host
// records loaded: no crash, no hang, never more than 255 characters out.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_target.h"
#include "kit/door/kit_init.h"
#include "kit/macros/macros.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "support/fake_platform.h"
#include "support/test_state.h"

using namespace dudazir;

namespace {

FakePlatform fakes;

// Two nodes on line, one free, with names that look like codes.
void WriteNodeFiles(const std::filesystem::path& dir) {
  std::ofstream out(dir / "USERON.BBS", std::ios::binary);
  const char* names[] = {"@USERON1NAME@", "", "@MOXCLIK@ @HANDLE@"};
  for (const char* name : names) {
    UserOnRecord r;
    r.SetStr(UserOn::name, name);
    r.SetStr(UserOn::handle, "@X1F@SYSTIME@");
    r.SetStr(UserOn::city, "@POS:10@");
    r.SetU8(UserOn::attribute, 0x5A);
    out.write(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
  }
  std::ofstream doing(dir / "USERDOES.1", std::ios::binary);
  doing << "@USERON1DOING@ @WHO@\r\n";
}

const std::filesystem::path& Setup() {
  static const std::filesystem::path dir = [] {
    fakes.Install();
    char templ[] = "/tmp/macros-fuzz-XXXXXX";
    std::filesystem::path d = ::mkdtemp(templ);
    WriteNodeFiles(d);
    ::setenv("RA", d.c_str(), 1);
    return d;
  }();
  return dir;
}

// Takes a length byte and that many bytes (as far as they go).
std::string_view Take(std::string_view& in, std::size_t most) {
  if (in.empty()) return {};
  const std::size_t n = std::min<std::size_t>({static_cast<std::uint8_t>(in[0]) % (most + 1), in.size() - 1});
  const std::string_view part = in.substr(1, n);
  in.remove_prefix(1 + n);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& dir = Setup();
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::uint8_t flags = in.empty() ? 0xFF : static_cast<std::uint8_t>(in[0]);
  if (!in.empty()) in.remove_prefix(1);

  ResetKitState();
  fakes.terminal.drawn.clear();  // a record of every draw, kept only for the one input
  TestState().host.HostFilesLoaded = (flags & 1) == 0;
  TestState().output.MacrosEnabled = (flags & 2) == 0;
  TestState().host.Config.SetU8(ConfigRa::useron_enabled, (flags & 4) ? 0 : 1);
  TestState().host.Config.SetStr(ConfigRa::userdoes_path, dir.string());
  TestState().host.Config.SetStr(ConfigRa::system_name, "Dude @BBS@");
  TestState().session.SessionSpeed = (flags & 8) ? 115200 : 0;
  TestState().session.DoorVersion = "0.02";
  auto& r = TestState().host.Record;
  r.SetStr(ExitInfo::user_name, Take(in, 35));
  r.SetStr(ExitInfo::handle, Take(in, 35));
  r.SetStr(ExitInfo::location, Take(in, 25));
  r.SetS32(ExitInfo::downloads, static_cast<std::int32_t>(0x80000000u | flags));
  r.SetS32(ExitInfo::uploads, (flags & 16) ? -1 : 0);
  r.SetS32(ExitInfo::today_kb, 0x7FFFFFFF);
  TestState().host.FileGroupName = "@FILEGROUP@";
  fakes.clock.Advance(flags * 37);

  // A hang-up writes the session record into the current directory: the
  // scratch one, not the fuzzer's.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  try {
    const ShortString out = ExpandMacros(in.substr(0, 1000));
    if (out.size() > 255) std::abort();
  } catch (const ProgramEnded&) {
    // @MOXCLIK@ in the text itself ends the call.
  }
  std::filesystem::current_path(before);
  return 0;
}
