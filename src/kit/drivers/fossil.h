// The kit's layer over the caller's line, as it once was over the FOSSIL driver.
#pragma once

#include <cstdint>

namespace dudazir {

bool FossilInit(std::uint8_t port);
void FossilFlushOutput();
void FossilWriteBlock(std::uint16_t count, const std::uint8_t* data);
void FossilSetDtr(bool raise);
bool FossilCarrier();
bool FossilInputReady();
std::uint8_t FossilReadChar();
// Puts a byte back in front of what the caller sent, for the next read.
void FossilUnreadChar(std::uint8_t b);
void FossilPurgeOutput();
void FossilPurgeInput();

}  // namespace dudazir
