// What the presenter benchmarks share: a terminal that counts, a pty whose
// master end is read all the time, the kit on its fakes, and the hot key's
// moment of a text screen saved and restored.
#pragma once

#include <benchmark/benchmark.h>

#include <poll.h>
#include <pty.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "fakes/fake_children.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_ender.h"
#include "kit/console/screen_stack.h"
#include "kit/door/kit_init.h"
#include "kit/drivers/local_screen.h"
#include "kit/screen/cell_model.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "platform/posix_files.h"
#include "support/test_state.h"

namespace dudazir {

namespace restore_rig {

// Counts what the presenter asks of the terminal it wraps.
class CountingTerminal : public Terminal {
 public:
  explicit CountingTerminal(Terminal& inner) : inner_(inner) {}
  void Draw(int row, int col, std::uint8_t ch, std::uint8_t attr) override {
    ++draws;
    inner_.Draw(row, col, ch, attr);
  }
  void PlaceCursor(int row, int col) override { inner_.PlaceCursor(row, col); }
  void Flush() override {
    ++flushes;
    inner_.Flush();
  }
  bool KeyReady() override { return false; }
  int ReadKey() override { return -1; }
  int InputFd() const override { return -1; }
  void Release() override {}
  void Reclaim() override {}
  bool StuffKey(std::uint8_t, std::uint8_t) override { return false; }
  long draws = 0, flushes = 0;

 private:
  Terminal& inner_;
};

// The pty's master end, read all the time so that the terminal never blocks.
class PtyReader {
 public:
  PtyReader() {
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    thread_ = std::thread([this] {
      char buf[8192];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 5) <= 0) continue;
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) bytes_ += n;
      }
    });
  }
  ~PtyReader() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  int Slave() const { return slave_; }
  // Waits until the terminal has been quiet for a moment and returns the bytes so far.
  long Settled() {
    long last = -1;
    while (last != bytes_.load()) {
      last = bytes_.load();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return last;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<long> bytes_{0};
  std::thread thread_;
};

// A full screen of text in few colours: rows of prose in light grey, a
// heading in yellow on blue every sixth row, the status line in its colours.
inline void PaintTextScreen(int shift = 0) {
  const std::string prose =
      "The news of the week: the file areas have been tidied, the message bases packed "
      "and a new door added for the callers who asked for one. ";
  for (int row = 1; row <= 24; ++row)
    for (int col = 1; col <= 80; ++col) {
      const std::uint8_t ch =
          static_cast<std::uint8_t>(prose[static_cast<std::size_t>((row * 7 + col + shift) % prose.size())]);
      LocalScreen.CellAt(row, col) = {ch, row % 6 == 1 ? std::uint8_t{0x1E} : std::uint8_t{0x07}};
    }
  for (int col = 1; col <= 80; ++col) LocalScreen.CellAt(25, col) = {'-', 0x1F};
}

struct Kit {
  FakeClock clock;
  PosixFiles files;
  FakeChildren children;
  FakeEnder ender;
  void Install(Terminal* term) {
    Platform p;
    p.clock = &clock;
    p.files = &files;
    p.terminal = term;
    p.children = &children;
    p.ender = &ender;
    InstallPlatform(p);
    ResetKitState();
    TestState().session.LocalMode = true;
    LocalScreen.SetWindow(1, 1, 80, 24);
  }
};

// The hot key's moment: the text screen saved, and over it a cleared screen
// (over = 0) or another screen of text, so that nearly every cell changes (over = 1).
inline void ShowClearedOverSaved(Kit& kit, int over = 0) {
  PaintTextScreen();
  PushScreen();
  if (over == 0)
    for (int i = 0; i < 24 * 80; ++i) LocalScreen.Cells()[static_cast<std::size_t>(i)] = Cell{};
  else
    PaintTextScreen(3);
  kit.clock.Advance(100);
  PresentNow();
}

// The restore and the waits after it; every wait presents when due.
inline void RestoreAndWait(Kit& kit) {
  PopScreen();
  for (int wait = 0; wait < 5; ++wait) {
    kit.clock.Advance(10);
    PresentIfDue();
  }
}

}  // namespace restore_rig

}  // namespace dudazir
