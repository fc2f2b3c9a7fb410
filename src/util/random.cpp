#include "util/random.h"

namespace dudazir {

KitRandom& SharedRandom() {
  static KitRandom generator;
  return generator;
}

// Spreads neighbouring seeds over the whole state: one step of the generator
// moves the high bits of consecutive seeds only a little, so readings of the
// clock a hundredth apart would draw the same first number for seconds.
std::uint32_t MixSeed(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

std::int32_t RandomNumber(std::int32_t range) {
  if (range <= 0) return 0;
  return static_cast<std::int32_t>(SharedRandom().Next(static_cast<std::uint32_t>(range)));
}

}  // namespace dudazir
