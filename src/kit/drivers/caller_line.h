// The kit's layer over the caller's line, as it once was over the FOSSIL driver.
#pragma once

#include <cstdint>

namespace dudazir {

// Opens the line of port 1-255 as the environment or the drop file names it
// (port 0: local mode, no line); a line already open is taken back as it was.
// False when it cannot be opened. A line that is the sysop's own terminal
// leaves the door headless.
bool OpenLineForPort(std::uint8_t port);
// Sends everything gathered and waits until the line has sent it.
void DrainLineOutput();
// Hands a block to the line stack (encoded, gathered).
void WriteLineBlock(std::uint16_t count, const std::uint8_t* data);
// DTR up or down (down: gathered output first; on a socket the connection goes).
void SetLineDtr(bool raise);
// The carrier: the caller is still there.
bool LineCarrier();
// A decoded byte from the caller waits; the next one; one put back in front
// of what the caller sent, for the next read.
bool LineInputReady();
std::uint8_t ReadLineByte();
void UnreadLineByte(std::uint8_t b);
// What the line itself holds, thrown away (output: what was gathered goes first).
void PurgeLineOutput();
void PurgeLineInput();

}  // namespace dudazir
