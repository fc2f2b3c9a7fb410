#include "kit/input/keys.h"
#include "kit/drivers/links.h"
#include "kit/input/links.h"

#include <string>
#include <string_view>

#include <dudazir/key_codes.h>
#include "kit/drivers/caller_line.h"
#include "kit/drivers/ctrl_break.h"
#include "kit/drivers/dos_services.h"
#include "kit/drivers/line_stack.h"
#include "kit/drivers/local_screen.h"
#include "kit/input/carrier.h"
#include "kit/input/time_keeping.h"
#include "kit/state/kit_state.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "platform/terminal_keys.h"
#include "util/formatting.h"
#include "util/string_helpers.h"

namespace dudazir {

void WatchTick() {
  // Every string written to the screen and every key poll passes here, which
  // is where a pending Ctrl-Break or stop signal is acted on.
  ServiceBreak();
  ServiceSignals();
  if (++OwnInput().TickCount < 50) return;
  OwnInput().TickCount = 0;
  // Nothing is sent while the door waits for a key, so the carrier is looked
  // at here too: a caller who hangs up without a word is noticed within a
  // fraction of a second, not at the next output.
  if (!Session.LocalMode && !Input.CarrierLost) CheckCarrier();
  if (!Input.WatchArmed || !Host.HostFilesLoaded) return;

  const InputLinks& up = WiredInput();
  if (MinutesLeft() <= 0) {
    if (up.timeUp) up.timeUp();
    return;
  }
  if (up.statusLine) up.statusLine();
  Session.Hooks.OnIdle();
  // Counted across midnight, so that a call that passes it is still watched.
  OwnInput().IdleSeconds = ElapsedSeconds(Input.LastActivity, SecondsOfDay());
  if (Input.IdleSeconds >= static_cast<std::int32_t>(Host.Config.U16(ConfigRa::inactivity_timeout)) && up.inactive)
    up.inactive();
}

void NoteActivity() {
  OwnInput().LastActivity = SecondsOfDay();
  OwnInput().IdleSeconds = 0;
}

void WatchTickNow() {
  OwnInput().TickCount = 49;
  WatchTick();
}

bool LocalKeyReady() {
  WatchTick();
  // The sysop's side: the terminal, and every console attached to the node.
  const InputLinks& up = WiredInput();
  return Input.PendingScan >= 0 || Plat().terminal->KeyReady() || (up.consoleKeyReady && up.consoleKeyReady());
}

namespace {

// A key from the sysop's terminal, else from a console; -1 when none waits.
int TakeLocalKey() {
  const InputLinks& up = WiredInput();
  const int key = Plat().terminal->ReadKey();
  if (key >= 0) {
    if (up.terminalKeyRead) up.terminalKeyRead();
    return key;
  }
  return up.readConsoleKey ? up.readConsoleKey() : -1;
}

}  // namespace

std::uint8_t ReadLocalKey() {
  ServiceBreak();  // runs no tick, so it looks for a Ctrl-Break itself
  if (Input.PendingScan >= 0) {
    const int scan = Input.PendingScan;
    OwnInput().PendingScan = -1;
    return static_cast<std::uint8_t>(scan);
  }
  int key;
  FlushLineOutput();  // a read that waits: the caller's screen is up to date first
  while ((key = TakeLocalKey()) < 0) {
    ServiceBreak();
    ServiceSignals();
    // The last console left and there is no terminal: nobody will answer,
    // so the sysop's field or menu ends as with Esc.
    if (Plat().terminal->Headless() && !(WiredInput().consolePresent && WiredInput().consolePresent()))
      return KeyCode::kEscape;
    PresentIfDue();
    WaitSet set{-1, Plat().terminal->InputFd()};
    set.sysop = ConsoleWaitFdsFor(/*keys=*/true);
    Plat().clock->Wait(10, set);
    ServeConsolesAfterWait();
  }
  if (key >= KeyCode::kExtended) {
    OwnInput().PendingScan = (key - KeyCode::kExtended) & 0xFF;
    return 0;
  }
  return static_cast<std::uint8_t>(key);
}

bool RemoteKeyReady() {
  const bool ready = !Session.LocalMode && LineInputReady();
  WatchTick();
  return ready;
}

std::uint8_t RemoteReadKey() {
  for (;;) {
    DelayAnyKey(5);
    if (!RemoteKeyReady()) WatchTick();
    // Carrier gone: no byte to read. CR, so that a caller that takes it as a
    // key sees what GetKey gives for a lost carrier.
    if (Input.CarrierLost) return KeyCode::kEnter;
    if (RemoteKeyReady()) break;
  }
  OwnInput().LastActivity = SecondsOfDay();
  return ReadLineByte();
}

namespace {

// The byte after a lead-in (0 or ESC) when the caller's terminal sends one
// within half a second; -1 when it does not.
int FollowingByte() {
  DelayRemoteKey(50);
  if (!RemoteKeyReady()) return -1;
  return RemoteReadKey();
}

// A key sequence cut short or broken: its first byte is the key, and the
// bytes after it are the caller's next keys, in order.
std::int32_t GiveBack(const std::string& taken) {
  for (std::size_t i = taken.size(); i-- > 1;) UnreadLineByte(static_cast<std::uint8_t>(taken[i]));
  return static_cast<std::uint8_t>(taken[0]);
}

// After ESC [ and a digit: the parameters and the final byte of the
// sequences today's terminals send (ESC [ 3 ~ Delete, ESC [ 1 ; 5 A
// Ctrl-Up). A complete sequence that names no key is no key at all (-1): a
// late cursor report or a focus event does not reach the door as junk.
std::int32_t ParameterisedKey(int first) {
  std::string taken(1, static_cast<char>(first));
  int number = first - '0';
  bool firstParam = true;
  for (;;) {
    const int b = FollowingByte();
    if (b < 0) return GiveBack(taken);
    if (b >= '0' && b <= '9') {
      if (firstParam && number < 1000) number = number * 10 + (b - '0');
      if (taken.size() < 16) taken += static_cast<char>(b);
      continue;
    }
    if (b == ';') {
      firstParam = false;
      if (taken.size() < 16) taken += static_cast<char>(b);
      continue;
    }
    if (b < 0x40 || b > 0x7E) {
      taken += static_cast<char>(b);
      return GiveBack(taken);
    }
    if (b == '~') return TildeKeyCode(number) >= 0 ? TildeKeyCode(number) : -1;
    // The cursor keys, Home and End with a modifier; "R" is a cursor
    // position report, never F3.
    if (std::string_view("ABCDHF").find(static_cast<char>(b)) != std::string_view::npos)
      return FinalLetterKeyCode(static_cast<char>(b));
    return -1;
  }
}

std::int32_t DecodeRemoteKey(std::uint8_t c) {
  switch (c) {
    case KeyCode::kDelByte:
      return KeyCode::kDel;
    case 224:
      return KeyCode::kIns;
    case 0: {
      const int scan = FollowingByte();
      return scan < 0 ? 0 : KeyCode::kExtended + scan;
    }
    case KeyCode::kEscape: {
      int next = FollowingByte();
      if (next < 0) return 27;
      if (next == 'O') {  // SS3: the cursor keys in application mode
        const int final = FollowingByte();
        if (final < 0) return 'O';
        const int key = final >= 0x40 && final <= 0x7E ? FinalLetterKeyCode(static_cast<char>(final)) : -1;
        if (key >= 0) return key;
        return GiveBack(std::string{'O', static_cast<char>(final)});
      }
      if (next != '[') return next;  // the ESC is dropped
      const int final = FollowingByte();
      if (final < 0) return '[';
      if (final >= '0' && final <= '9') return ParameterisedKey(final);
      switch (final) {
        case 'A':
          return KeyCode::kUp;
        case 'B':
          return KeyCode::kDown;
        case 'C':
          return KeyCode::kRight;
        case 'D':
          return KeyCode::kLeft;
        case 'H':
          return KeyCode::kHome;
        case 'K':
        case 'F':
          return KeyCode::kEnd;
        default:
          return final;
      }
    }
    default:
      return c;
  }
}

}  // namespace

std::int32_t GetKey() {
  std::int32_t code;
  for (;;) {
    for (;;) {
      DelayAnyKey(100);
      if (Input.CarrierLost) return KeyCode::kEnter;
      if (RemoteKeyReady() || LocalKeyReady()) break;
    }
    OwnInput().LastKeyLocal = true;
    if (Input.LocalKeysFirst ? LocalKeyReady() : !RemoteKeyReady()) {
      code = NextSysopKey();
      break;
    }
    OwnInput().LastKeyLocal = false;
    code = DecodeRemoteKey(RemoteReadKey());
    if (code >= 0) break;  // else a sequence that is no key: the wait goes on
  }
  if (code == KeyCode::kCtrlO) {  // from either side
    Session.Hooks.OnWho(1);
    code = KeyCode::kHotKeyDone;
  }
  return code;
}

}  // namespace dudazir
