// The fixture of every unit test that drives the kit: fakes installed, every
// kit default restored, and a fresh temporary directory as the current one.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fakes/fake_children.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_ender.h"
#include "fakes/fake_line.h"
#include "fakes/recording_terminal.h"
#include "platform/posix_files.h"

class KitTest : public ::testing::Test {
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

  FakeClock clock;
  PosixFiles files;
  RecordingTerminal terminal;
  FakeChildren children;
  FakeEnder ender;
  FakeLine line;
  FakeLineOpener lines{&line};
  std::filesystem::path dir;  // the current directory of the test

 private:
  std::filesystem::path oldCwd_;
};
