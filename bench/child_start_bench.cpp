// What the sysop waits for when a hot key runs a program: the door handing
// over to a child that does nothing and taking over again, for a program
// started directly and for one run by the command interpreter.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>

#include "kit/drivers/child_program.h"
#include "platform/launcher.h"
#include "platform/platform.h"
#include "platform/posix_children.h"

namespace dudazir {

namespace {

struct ChildRig {
  ChildRig() {
    char templ[] = "/tmp/child-bench-XXXXXX";
    dir = ::mkdtemp(templ);
    std::filesystem::create_symlink("/bin/true", dir / "NOTHING.EXE");
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    ::setenv("SHELL", "/bin/sh", 1);
    ::unsetenv("COMSPEC");
    Platform p;
    p.children = children.get();
    InstallPlatform(p);
  }
  ~ChildRig() {
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
  }
  std::unique_ptr<Children> children = MakeChildren();
  std::filesystem::path dir, old;
};

void BM_ChildStartedDirectly(benchmark::State& state) {
  ChildRig rig;
  for (auto _ : state) {
    if (RunChildProgram("NOTHING.EXE") != 0) state.SkipWithError("the child did not run");
  }
}
BENCHMARK(BM_ChildStartedDirectly)->Unit(benchmark::kMicrosecond);

void BM_ChildThroughTheInterpreter(benchmark::State& state) {
  ChildRig rig;
  for (auto _ : state) {
    if (RunChildProgram("true") != 0) state.SkipWithError("the child did not run");
  }
}
BENCHMARK(BM_ChildThroughTheInterpreter)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace dudazir
