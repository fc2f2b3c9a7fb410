// The kit's layer over the caller's line, as it once was over the FOSSIL driver.
#pragma once

#include <cstdint>

bool FossilInit(std::uint8_t port);
void FossilFlushOutput();
void FossilWriteBlock(std::uint16_t count, const std::uint8_t* data);
void FossilSetDtr(bool raise);
bool FossilCarrier();
bool FossilInputReady();
std::uint8_t FossilReadChar();
void FossilPurgeOutput();
void FossilPurgeInput();
void OpenFossil();
