// Keys from both sides and the watch.
#pragma once

#include <dudazir/keys.h>
#include <cstdint>

namespace dudazir {

// WatchTick, the key checks and reads and GetKey are declared in the public
// header. WatchTick is the hub every output and every key poll passes
// through, so that a door which only writes or only waits is still watched.
// What a call may do, in this order:
// - act on a pending Ctrl-Break (ends the program, exit code 255) or a stop
//   signal (SIGHUP/SIGTERM: the carrier-loss end, exit code 0);
// - on every 50th call, check the carrier (a lost carrier ends the session
//   through CheckCarrier, or goes on in local mode when the door asked to
//   keep running), and, while the host's records are loaded and the watch is
//   armed: end the call when the caller's time is up (after a notice the
//   sysop may answer with Backspace for 30 more minutes), redraw the status
//   line on row 25, run the OnIdle hook, and hang up a caller idle past the
//   inactivity limit.
// So a caller of WatchTick must expect it to draw row 25, send text to the
// caller (re-entering EmitText), run a door hook, run a sysop hot key (the
// time-up notice reads the sysop's keys through SysopKey), hang up, or not
// return at all.
// The watch body at once, as on the 50th tick (a write stalled on a caller
// who takes nothing keeps the watch's pace this way).
void WatchTickNow();
// The caller or the sysop did something just now: the inactivity watch
// counts from here.
void NoteActivity();

}  // namespace dudazir
