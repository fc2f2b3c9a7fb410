// The fixture of every unit test that drives the kit: fakes installed, every
// kit default restored, and a fresh temporary directory as the current one.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/fake_platform.h"

namespace dudazir {

class KitTest : public ::testing::Test, protected FakePlatform {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs f and returns the exit code it ended the program with, or -1 when it returned.
  template <typename F>
  int ExitCodeOf(F&& f) {
    try {
      f();
    } catch (const ProgramEnded& e) {
      return e.code;
    }
    return -1;
  }

  // Writes a file (creating directories) below the temporary directory.
  void WriteFile(const std::string& relative, std::string_view bytes);
  std::string ReadFile(const std::string& relative) const;
  bool FileExists(const std::string& relative) const;

  // Starts a remote session on port 1 with the fake line opened.
  void OpenRemoteLine();

  std::filesystem::path dir;  // the current directory of the test

 private:
  std::filesystem::path oldCwd_;
};

}  // namespace dudazir
