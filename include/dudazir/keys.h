// Keys from both sides. The key routines poll the caller's line and the
// sysop's keyboard; every local key passes the sysop's hot keys, which are
// carried out inside the wait and read as KeyCode::kHotKeyDone (2).
#pragma once

#include <cstdint>

#include <dudazir/key_codes.h>

namespace dudazir {

// Waits for a key from either side: a code page 437 character (0-255), an
// extended key (256 + scan code: KeyCode::kUp, KeyCode::F(1), ...), 2 for a
// hot key carried out. 13 at once when the carrier is lost.
std::int32_t GetKey();
// True when a key waits on the sysop's keyboard / on the caller's line.
bool LocalKeyReady();
bool RemoteKeyReady();
// The next byte of either side (0 then the scan code for an extended local key).
std::uint8_t ReadLocalKey();
std::uint8_t RemoteReadKey();
// The watch: the time limit, inactivity, the status line and the carrier.
// Output and key polls run it; a door's own busy loop should call it too.
// It may draw row 25, run a hot key or a hook, hang up, or end the program.
void WatchTick();

}  // namespace dudazir
