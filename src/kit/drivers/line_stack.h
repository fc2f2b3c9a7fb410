// The road bytes take between the kit and the caller's line, both ways.
// Out: each block encoded for the caller (code page 437 as it is, or UTF-8;
// telnet's 255 doubled) and gathered, so that a screen leaves in a few large
// writes instead of one per string; the gathered bytes go to the line before
// every wait (the delays, the pauses, the key reads), every hang-up,
// exit and child program, and whenever the buffer is full. In: telnet's
// commands taken out, Enter made one CR on socket lines, UTF-8 made code page
// 437. The local screen never sees any of it: it always gets code page 437.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/state/kit_state.h"
#include "platform/platform.h"

namespace dudazir {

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

// DUDAZIR_MIRROR: part (and any value not known), bbs or xterm; none for auto.
std::optional<MirrorMode> MirrorSetting();
// Local mode, with no caller to ask: the mirror follows the setting (auto:
// the kit's rules).
void MirrorInLocalMode();

// Asks the caller's terminal, once, what the settings leave to it, for at
// most a second in all. DUDAZIR_CHARSET=auto: where its cursor is before and
// after one two-byte UTF-8 character (one column moved means UTF-8), and,
// with DUDAZIR_MIRROR=auto, its Device Attributes in the same probe; the
// probe's marks are erased. DUDAZIR_MIRROR=auto on a telnet line: the
// terminal type it was asked for when the line opened. Keys typed meanwhile
// are kept in order.
void ProbeCallerTerminal();
// The probe's results as lines for the host's log, once each: nothing
// before the probe has ended or after the line was taken.
std::optional<ShortString> TakeCharsetLogLine();
std::optional<ShortString> TakeMirrorLogLine();

}  // namespace dudazir
