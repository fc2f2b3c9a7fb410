// What the fuzz bodies over host files share: the fakes installed and a
// scratch directory, the current one for the whole run, removed at its end.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/fake_platform.h"

namespace dudazir {

struct FuzzWorld {
  FakePlatform platform;
  std::filesystem::path dir;

  explicit FuzzWorld(const std::string& name) {
    std::string templ = "/tmp/" + name + "-XXXXXX";
    dir = ::mkdtemp(templ.data());
    std::filesystem::current_path(dir);
    platform.Install();
  }
  ~FuzzWorld() {
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(dir, ec);
  }
  FuzzWorld(const FuzzWorld&) = delete;
  FuzzWorld& operator=(const FuzzWorld&) = delete;
};

}  // namespace dudazir
