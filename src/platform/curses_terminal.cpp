#include "platform/curses_terminal.h"

namespace {
class HeadlessTerminal : public Terminal {
 public:
  void Draw(int, int, std::uint8_t, std::uint8_t) override {}
  void PlaceCursor(int, int) override {}
  void Flush() override {}
  bool KeyReady() override { return false; }
  int ReadKey() override { return -1; }
  int InputFd() const override { return -1; }
  void Release() override {}
  void Reclaim() override {}
  bool StuffKey(std::uint8_t, std::uint8_t) override { return false; }
  bool Headless() const override { return true; }
};
}  // namespace

std::unique_ptr<Terminal> MakeHeadlessTerminal() { return std::make_unique<HeadlessTerminal>(); }
std::unique_ptr<Terminal> MakeConsoleTerminal() { return MakeHeadlessTerminal(); }
