/*
 * Builds each platform service once, registers them all as one set of pointers, then turns on
 * signal handling. The program's end runs through an object that closes the console sockets and
 * has the terminal leave before the process exits.
 */
#include "platform/real_platform.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include "platform/console_socket.h"
#include "platform/curses_terminal.h"
#include "platform/posix_children.h"
#include "platform/posix_clock.h"
#include "platform/posix_files.h"
#include "platform/posix_lines.h"
#include "platform/signals.h"

namespace dudazir {

namespace {

class ExitEnder : public Ender {
 public:
  ExitEnder(Terminal* term, ConsoleSockets* sockets) : term_(term), sockets_(sockets) {}
  [[noreturn]] void End(int code) override {
    sockets_->Close();  // the kit's EndProgram has done it; a program that ends here directly too
    term_->Leave();
    // _Exit runs no destructors or atexit handlers, so buffered output of every open stream is
    // written out here first.
    std::fflush(nullptr);
    std::_Exit(code);
  }

 private:
  Terminal* term_;
  ConsoleSockets* sockets_;
};

}  // namespace

void InstallRealPlatform() {
  // Static, because p carries bare pointers that must stay valid after this function returns.
  static PosixClock clock;
  static PosixFiles files;
  static std::unique_ptr<Terminal> terminal = MakeConsoleTerminal();
  static std::unique_ptr<Children> children = MakeChildren();
  static std::unique_ptr<LineOpener> lines = MakeLineOpener();
  static std::unique_ptr<ConsoleSockets> consoleSockets = MakeConsoleSockets();
  // Borrows both pointers, so it is built after their owners.
  static ExitEnder ender(terminal.get(), consoleSockets.get());
  Platform p;
  p.clock = &clock;
  p.files = &files;
  p.terminal = terminal.get();
  p.children = children.get();
  p.ender = &ender;
  p.lines = lines.get();
  p.consoleSockets = consoleSockets.get();
  InstallPlatform(p);
  InstallSignalHandlers();
}

}  // namespace dudazir
