// The platform fakes a fuzz body drives the kit with, installed in one call.
#pragma once

#include "fakes/fake_children.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_ender.h"
#include "fakes/fake_line.h"
#include "fakes/recording_terminal.h"
#include "platform/posix_files.h"

struct FuzzPlatform {
  FakeClock clock;
  PosixFiles files;
  RecordingTerminal terminal;
  FakeChildren children;
  FakeEnder ender;
  FakeLine line;
  FakeLineOpener lines{&line};

  // Installs the fakes with a fresh line and terminal.
  void Install() {
    line = FakeLine{};
    terminal = RecordingTerminal{};
    Platform p;
    p.clock = &clock;
    p.files = &files;
    p.terminal = &terminal;
    p.children = &children;
    p.ender = &ender;
    p.lines = &lines;
    InstallPlatform(p);
  }
};
