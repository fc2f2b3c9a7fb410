// The road bytes take between the kit and the caller's line, both ways.
// Out: each block encoded for the caller (code page 437 as it is, or UTF-8;
// telnet's 255 doubled) and gathered, so that a screen leaves in a few large
// writes instead of one per string; the gathered bytes go to the line before
// every wait (the delays, the time slices, the key reads), every hang-up,
// exit and child program, and whenever the buffer is full. In: telnet's
// commands taken out, Enter made one CR on socket lines, UTF-8 made code page
// 437. The local screen never sees any of it: it always gets code page 437.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "kit/session/session_state.h"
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

// The line was just opened: what it is, the caller's character set as the
// settings give it, telnet's offer.
void StackOpened();
// DUDAZIR_CHARSET (cp437, utf8, auto), else what the drop file said of the
// caller's terminal, else code page 437.
Charset CharsetSetting();
std::string_view CharsetName(Charset c);
// The default a drop file's word on the caller's terminal gives.
Charset CharsetFromDropFile(CallerTerminal terminal);

// Encodes a block for the caller and gathers it (a line that does not
// gather gets it at once, in as many writes as it needs).
void StackWrite(const std::uint8_t* data, std::size_t count);
// Hands everything gathered to the line, waiting between attempts while it
// takes nothing (the watch ticks meanwhile). Harmless when nothing waits.
void FlushLineOutput();
// True when gathered bytes wait for the line.
bool LineOutputWaiting();
// The line's carrier: asked of the line only when nothing gathered waits,
// so that a burst of output asks once per write to the line, not once per
// string; the answer of the last asking otherwise.
bool StackCarrier();

bool StackInputReady();
// The next decoded byte; 0 when none waits.
std::uint8_t StackRead();
// Puts a byte back in front of the decoded input (a key sequence that turned
// out to be something else).
void StackUnread(std::uint8_t b);
void StackPurgeInput();

// The caller's window as a telnet client reported it; 0 while unknown.
int CallerColumns();
int CallerRows();

// Marks the call as ending, or (the sysop granted more time) as going on.
void StackEnding(bool ending);

// DUDAZIR_CHARSET=auto: asks the caller's terminal where its cursor is
// before and after one two-byte UTF-8 character, for at most a second; one
// column moved means UTF-8. Keys typed meanwhile are kept in order; the
// probe's marks are erased.
void ProbeCallerCharset();
// Writes the probe's result into the host's log, once it has one.
void LogCallerCharset();

}  // namespace dudazir
