// The kit's pseudo-random generator: a 32-bit linear congruential generator.
// Unscramble restarts it from a fixed seed; every other user reseeds it from
// the clock first (Randomize, in the kit).
#pragma once

#include <cstdint>

namespace dudazir {

inline constexpr std::uint32_t kScrambleSeed = 0x4D4F5821u;

class KitRandom {
 public:
  explicit KitRandom(std::uint32_t seed = 1) : state_(seed) {}
  void Seed(std::uint32_t seed) { state_ = seed; }
  // A number from 0 to range - 1 (0 for a range of 0 or less): the high part
  // of the next state scaled to the range.
  std::uint32_t Next(std::uint32_t range) {
    state_ = state_ * 1664525u + 1013904223u;
    if (range == 0) return 0;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state_) * range) >> 32);
  }

 private:
  std::uint32_t state_;
};

// The generator shared by the door (prompt choice, line styles, line noise).
KitRandom& SharedRandom();
// Spreads neighbouring seeds (readings of a clock) over the whole state.
std::uint32_t MixSeed(std::uint32_t x);
// A number from 0 to range - 1 from the shared generator.
std::int32_t RandomNumber(std::int32_t range);

}  // namespace dudazir
