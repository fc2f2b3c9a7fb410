// Whatever a peer of the node's console socket sends, read by the door as a
// console connection: the door never crashes or hangs, every key that comes
// out of the sysop's side is a kit key code, and the screen changes only
// through what the door itself does.
//
// The input is cut into packets: each packet is a length byte and that many
// bytes (the rest of the input when it is shorter).
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "fuzz_target.h"
#include "kit/console/console_server.h"
#include "kit/door/kit_init.h"
#include "kit/drivers/local_screen.h"
#include "kit/drivers/waits.h"
#include "kit/input/keys.h"
#include "kit/screen/cell_model.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "platform/console_socket.h"
#include "platform/curses_terminal.h"
#include "support/fake_platform.h"
#include "support/test_state.h"

using namespace dudazir;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The node's socket with one peer waiting on it: the far end of a socketpair.
class OnePeerSockets : public ConsoleSockets {
 public:
  int Listen(int) override {
    if (listener_ < 0) listener_ = ::eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);  // always "a connection waits"
    return listener_;
  }
  int Accept() override {
    const int fd = waiting;
    waiting = -1;
    return fd;
  }
  void Close() override {}
  int waiting = -1;

 private:
  int listener_ = -1;
};

FakePlatform fakes;
OnePeerSockets sockets;
std::unique_ptr<Terminal> headless = MakeHeadlessTerminal();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fakes.Install();
  Plat().terminal = headless.get();
  Plat().consoleSockets = &sockets;
  ResetKitState();
  TestState().session.LocalMode = true;
  TestState().session.NodeNumber = 1;
  SetLocalWindow(1, 1, 80, 24);
  LocalScreen.PutText(1, 1, "the door's own screen");
  StartConsoleServer();

  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sv) != 0) return 0;
  sockets.waiting = sv[0];  // the server owns it from the accept on
  for (std::size_t at = 0; at < size;) {
    const std::size_t n = std::min<std::size_t>(data[at], size - at - 1);
    ++at;
    if (n > 0) ::send(sv[1], data + at, n, MSG_DONTWAIT | MSG_NOSIGNAL);
    at += n;
  }
  const CellModel before = LocalScreen;
  try {
    for (int turn = 0; turn < 4; ++turn) {
      fakes.clock.Advance(50);
      WaitForInput(0, WakeOn::kAnyInput);
      // Every key a console typed reads as a byte, or 0 and a scan code.
      for (int keys = 0; keys < 200 && LocalKeyReady(); ++keys) {
        const std::uint8_t k = ReadLocalKey();
        if (k == 0) Check(LocalKeyReady() && ReadLocalKey() != 0);
      }
    }
  } catch (const ProgramEnded&) {
    Check(false);  // nothing a console sends ends the door
  }
  Check(LocalScreen == before);
  Check(AttachedConsoles() <= 1);
  StopConsoleServer();
  if (sockets.waiting >= 0) ::close(sockets.waiting);
  sockets.waiting = -1;
  ::close(sv[1]);
  return 0;
}
