// Screens picked by what the caller's terminal shows: NAME.ANS for a caller
// with ANSI, NAME.ASC for the others, optionally paged.
#pragma once

#include <string_view>

namespace dudazir {

// True when the session says the caller's terminal shows ANSI: the caller's
// ANSI setting in EXITINFO.BBS; the emulation another drop file names (ANSI,
// Avatar, RIP or MaxGraphics; no word on it counts as ANSI); always in the
// local test session.
bool CallerHasAnsi();

enum class Paging {
  kNone,  // the whole screen in one go
  // After every screenful (the caller's rows less one, from his telnet
  // window where it says, else 24) the caller is asked "More (Y/n/=)?": Y,
  // Enter or a blank for the next one, N (or Esc) to stop, = for the rest
  // without asking again.
  kMore,
};

enum class ScreenResult {
  kShown,     // all of it was sent
  kNotFound,  // no such screen (the sysop is told), or it cannot be opened
  kStopped,   // the caller answered N at "More"
};

// Shows the screen `name`: NAME.ANS for a caller with ANSI (NAME.ASC where
// there is no .ANS), NAME.ASC for the others; a name with an extension is
// shown as it is, for every caller. Looked for as ShowTextFile looks, the
// best place first: `directory` (when not empty), the name as given (the
// current directory), the door's own directory, the host's text directory.
// Lines go as ShowTextFile sends them, @-codes and colour codes expanded.
ScreenResult ShowScreen(std::string_view name, Paging paging = Paging::kNone, std::string_view directory = {});

}  // namespace dudazir
