// Every platform fake in one place, for programs without the KitTest
// fixture (fuzz bodies, benchmarks): Install() makes them the platform.
#pragma once

#include "fakes/fake_children.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_ender.h"
#include "fakes/fake_line.h"
#include "fakes/recording_terminal.h"
#include "platform/platform.h"
#include "platform/posix_files.h"

struct FakePlatform {
  FakeClock clock;
  PosixFiles files;
  RecordingTerminal terminal;
  FakeChildren children;
  FakeEnder ender;
  FakeLine line;
  FakeLineOpener lines{&line};

  void Install() {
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
