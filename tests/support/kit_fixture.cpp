/*
 * Gives a test a directory of its own and takes it away afterwards. SetUp notes the old working
 * directory before moving into the new one, and TearDown goes back there before it deletes the
 * tree. The file helpers resolve names against dir, so SetUp has to run first.
 */
#include "support/kit_fixture.h"

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kit/door/kit_init.h"
#include "kit/drivers/caller_line.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "support/test_state.h"

namespace dudazir {

void KitTest::SetUp() {
  Install();
  ResetKitState();
  TestProgram().Params.clear();
  oldCwd_ = std::filesystem::current_path();
  char templ[] = "/tmp/kit-test-XXXXXX";
  dir = ::mkdtemp(templ);
  std::filesystem::current_path(dir);
  for (const char* var :
       {"RA", "PROMPTS", "TEMP", "TMP", "COMSPEC", "DUDAZIR_LINE", "DUDAZIR_LINE1", "DUDAZIR_DROPFILE"})
    ::unsetenv(var);
}

void KitTest::TearDown() {
  // The kit state outlives the fixture, but the fakes are its members, so the line is dropped
  // while they still exist.
  TestState().drivers.CurrentLine.reset();
  std::filesystem::current_path(oldCwd_);
  // With an error code, a failed removal leaves files behind instead of throwing.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

void KitTest::WriteFile(const std::string& relative, std::string_view bytes) {
  const auto path = dir / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string KitTest::ReadFile(const std::string& relative) const {
  std::ifstream in(dir / relative, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool KitTest::FileExists(const std::string& relative) const { return std::filesystem::exists(dir / relative); }

void KitTest::OpenRemoteLine() {
  TestState().session.SessionSpeed = 19200;
  TestState().session.ComPort = 1;
  TestState().session.LocalMode = false;
  OpenLineForPort(1);
}

}  // namespace dudazir
