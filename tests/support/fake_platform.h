// Every platform fake in one place, for programs without the KitTest
// fixture (fuzz bodies, benchmarks): Install() makes them the platform.
#pragma once

#include "fakes/fake_children.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_ender.h"
#include "fakes/fake_environment.h"
#include "fakes/fake_line.h"
#include "fakes/faulty_files.h"
#include "fakes/recording_terminal.h"
#include "platform/platform.h"

namespace dudazir {

struct FakePlatform {
  FakeClock clock;
  FaultyFiles files;  // the real files until a test lays faults on them
  RecordingTerminal terminal;
  FakeChildren children;
  FakeEnder ender;
  FakeLine line;
  FakeLineOpener lines{&line};
  FakeEnvironment env;

  void Install() {
    Platform p;
    p.clock = &clock;
    p.files = &files;
    p.terminal = &terminal;
    p.children = &children;
    p.ender = &ender;
    p.lines = &lines;
    p.env = &env;
    InstallPlatform(p);
  }
};

}  // namespace dudazir
