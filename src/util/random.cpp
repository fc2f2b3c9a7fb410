#include "util/random.h"

#include "platform/platform.h"

KitRandom& SharedRandom() {
  static KitRandom generator;
  return generator;
}

namespace {
// Spreads neighbouring seeds over the whole state: one step of the generator
// moves the high bits of consecutive seeds only a little, so readings of the
// clock a hundredth apart would draw the same first number for seconds.
std::uint32_t Mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}
}  // namespace

void Randomize() {
  const DateTime now = Plat().clock->Now();
  // The clock's hundredths of the day (and the day), as doors seeded from the timer.
  const auto ticks = static_cast<std::uint32_t>(now.hour * 360000 + now.minute * 6000 + now.second * 100 +
                                                now.hundredths);
  SharedRandom().Seed(Mix(ticks ^ static_cast<std::uint32_t>(now.day * 0x01000193u)));
}

std::int32_t RandomNumber(std::int32_t range) {
  if (range <= 0) return 0;
  return static_cast<std::int32_t>(SharedRandom().Next(static_cast<std::uint32_t>(range)));
}
