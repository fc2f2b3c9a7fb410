// What the keys, the watch and the carrier call in the folders above them.
// The watch runs below everything that decides what a session does, yet its
// time-up, its inactivity limit and a lost carrier end the session, the
// status line is redrawn at its pace, and every local key passes the sysop's
// hot keys. Each slot is installed once at start by the folder that carries
// it out (src/kit/door/ wires them all); an empty slot does nothing, or what
// its trampoline below says.
#pragma once

#include <cstdint>

namespace dudazir {

struct InputLinks {
  // The session's ends (src/kit/session/): the caller's time is up; idle past
  // the limit; the caller is gone (the node activity line, the door's hook),
  // and then either the session goes on in local mode (`goOn`: the door
  // asked to keep running) or ends; the call to be hung up.
  void (*timeUp)() = nullptr;
  void (*inactive)() = nullptr;
  void (*callerGone)() = nullptr;
  void (*afterCarrierLoss)(bool goOn) = nullptr;
  void (*hangUp)(std::uint16_t first, std::uint16_t second) = nullptr;
  // The sysop's side (src/kit/console/): row 25 redrawn on the watch's pace;
  // a local key read through the hot keys; the consoles attached to the node
  // as more sysop keyboards.
  void (*statusLine)() = nullptr;
  std::int32_t (*sysopKey)() = nullptr;
  bool (*consoleKeyReady)() = nullptr;
  int (*readConsoleKey)() = nullptr;    // -1 when none waits
  void (*terminalKeyRead)() = nullptr;  // the key just read was the terminal's
  bool (*consolePresent)() = nullptr;   // a console is attached
};

void SetInputLinks(const InputLinks& links);
const InputLinks& WiredInput();

// The next local key through the sysop's hot keys (2 for a hot key carried
// out); with no hot keys installed, the key as it is.
std::int32_t NextSysopKey();
// Row 25 redrawn now, as the watch redraws it (the host files just loaded).
void RefreshStatusLine();

}  // namespace dudazir
