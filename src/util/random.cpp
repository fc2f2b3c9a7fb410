#include "util/random.h"

#include "platform/platform.h"

KitRandom& SharedRandom() {
  static KitRandom generator;
  return generator;
}

void Randomize() {
  const DateTime now = Plat().clock->Now();
  // The clock's hundredths of the day, as the door's ancestors seeded from the timer.
  SharedRandom().Seed(static_cast<std::uint32_t>(now.hour * 360000 + now.minute * 6000 + now.second * 100 +
                                                 now.hundredths) ^
                      static_cast<std::uint32_t>(now.day * 0x01000193u));
}

std::int32_t RandomNumber(std::int32_t range) {
  if (range <= 0) return 0;
  return static_cast<std::int32_t>(SharedRandom().Next(static_cast<std::uint32_t>(range)));
}
