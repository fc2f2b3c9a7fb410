// A sysop terminal that records what is drawn and hands out scripted keys.
#pragma once

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace dudazir {

class RecordingTerminal : public Terminal {
 public:
  struct Drawn {
    int row, col;
    std::uint8_t ch, attr;
  };
  void Draw(int row, int col, std::uint8_t ch, std::uint8_t attr) override {
    drawn.push_back({row, col, ch, attr});
    screen[row * 80 + col] = {ch, attr};
  }
  void PlaceCursor(int row, int col) override {
    cursorRow = row;
    cursorCol = col;
  }
  void Flush() override { ++flushes; }
  bool KeyReady() override { return !keys.empty(); }
  int ReadKey() override {
    if (keys.empty()) return -1;
    const int k = keys.front();
    keys.pop_front();
    return k;
  }
  int InputFd() const override { return -1; }
  void Release() override { ++releases; }
  void Reclaim() override { ++reclaims; }
  bool StuffKey(std::uint8_t ch, std::uint8_t scan) override {
    stuffed.push_back(ch | (scan << 8));
    return true;
  }
  bool IsDeviceOf(int fd) const override { return fd >= 0 && fd == deviceFd; }
  bool Headless() const override { return headless; }
  void Notice(std::string_view line) override { notices.emplace_back(line); }
  void Disconnect() override { disconnected = true; }
  void StayHeadless() override { stayedHeadless = headless = true; }

  // Kit key codes: bytes, or 256 + scan code.
  void Press(int key) { keys.push_back(key); }
  void Press(std::initializer_list<int> ks) { keys.insert(keys.end(), ks.begin(), ks.end()); }

  std::deque<int> keys;
  std::vector<Drawn> drawn;
  std::array<std::pair<std::uint8_t, std::uint8_t>, 2000> screen{};
  int cursorRow = 0, cursorCol = 0, flushes = 0, releases = 0, reclaims = 0;
  int deviceFd = -1;  // the descriptor IsDeviceOf answers true for
  bool disconnected = false;
  bool stayedHeadless = false;
  bool headless = false;             // what Headless() answers: no sysop terminal
  std::vector<std::string> notices;  // lines given to Notice
  std::vector<int> stuffed;
};

}  // namespace dudazir
