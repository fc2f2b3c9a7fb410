#include "support/kit_fixture.h"

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kit/drivers/driver_state.h"
#include "kit/drivers/fossil.h"
#include "kit/session/session_state.h"
#include "kit/session/startup.h"

namespace dudazir {

void KitTest::SetUp() {
  Install();
  ResetKitState();
  Session.Params.clear();
  oldCwd_ = std::filesystem::current_path();
  char templ[] = "/tmp/kit-test-XXXXXX";
  dir = ::mkdtemp(templ);
  std::filesystem::current_path(dir);
  for (const char* var :
       {"RA", "PROMPTS", "TEMP", "TMP", "COMSPEC", "DUDAZIR_LINE", "DUDAZIR_LINE1", "DUDAZIR_DROPFILE"})
    ::unsetenv(var);
}

void KitTest::TearDown() {
  Sys.CurrentLine.reset();
  std::filesystem::current_path(oldCwd_);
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
  Session.SessionSpeed = 19200;
  Session.ComPort = 1;
  Session.LocalMode = false;
  FossilInit(1);
}

}  // namespace dudazir
