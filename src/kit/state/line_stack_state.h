// What the line stack keeps of the caller's line: its kind, the caller's
// character set, the gathered output and the decoded input. Owned by
// src/kit/drivers/ (line_stack.*).
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "kit/screen/renderer.h"
#include "platform/line_ends.h"
#include "platform/platform.h"
#include "platform/telnet.h"
#include "platform/utf8.h"

namespace dudazir {

enum class Charset : std::uint8_t { kCp437, kUtf8, kAuto };

struct LineStackState {
  LineTraits traits;                  // of the open line
  Charset charset = Charset::kCp437;  // what the caller's terminal takes (never kAuto once the line is open)
  Charset setting = Charset::kCp437;  // what the sysop's setting or the drop file asked for
  bool probePending = false;          // auto: the terminal is asked once the line is open
  bool probing = false;               // the caller's bytes are the probe's for now
  bool charsetLogPending = false;     // the probe's result still goes into the host's log
  // The rules the local screen follows (DUDAZIR_MIRROR), and whether they
  // were chosen from what the caller's terminal says of itself (auto).
  MirrorMode mirror = MirrorMode::kPart;
  bool mirrorAuto = false;
  bool bbsTerminalAnswered = false;  // its Device Attributes were the BBS terminal's
  bool mirrorLogPending = false;     // the choice still goes into the host's log

  std::string out;                // encoded, gathered, not yet taken by the line
  std::uint8_t clearMatched = 0;  // bytes of a clear (ESC[2J) seen at the end of the last block
  std::size_t head = 0;           // the next byte of `out` to hand to the line
  bool lastCarrier = true;        // the line's answer when it was last asked

  // The call is ending (a watchdog, a hang-up, the exit): a caller who takes
  // no output holds the door up once, for a bounded time in all.
  bool ending = false;
  std::int32_t stallBudgetFrom = -1;  // hundredths clock of the ending's first stall; -1 none yet
  bool gaveUp = false;                // the bound has passed: nothing waits for the caller any more

  TelnetFilter telnet;
  LineEnds lineEnds;
  Utf8ToCp437 utf8;
  std::int32_t utf8Since = 0;     // when the character now waiting for its rest began
  std::deque<std::uint8_t> keys;  // decoded, waiting to be read
  std::string probeBytes;         // the caller's bytes while the probe runs
};

}  // namespace dudazir
