// Screens the benchmarks show, built from the corpus of BBS art
// (tests/art/) or written here: the same bytes at every run.
#pragma once

#include <cstddef>
#include <string>

#include "art/bbs_art.h"

namespace dudazir {

// A screen dense in sequences, as drawn art is: a colour change every few
// characters, cursor moves forward and back, every row placed, and a clear
// every 25 rows.
inline std::string DenseScreenStream(std::size_t bytes) {
  static const char* const kPieces[] = {"\xdb\xdb\xb2", "\xb1\xb0 ", "\xdc\xdf\xdb\xdb", "ab", "\xc4\xc4\xc4\xc4\xc4"};
  std::string out;
  unsigned n = 0;
  while (out.size() < bytes) {
    if (n % 25 == 0) out += "\x1b[2J";
    out += "\x1b[" + std::to_string(1 + n % 24) + ";1H";
    for (int seg = 0; out.size() < bytes && seg < 18; ++seg) {
      const unsigned k = n * 7 + static_cast<unsigned>(seg);
      out += "\x1b[" + std::to_string(k % 2) + ";" + std::to_string(30 + k % 8) + ";" +
             std::to_string(40 + (k / 8) % 8) + "m";
      out += kPieces[k % 5];
      if (seg % 6 == 5) out += "\x1b[2C";
      if (seg % 9 == 8) out += "\x1b[1D";
    }
    ++n;
  }
  out.resize(bytes);
  return out;
}

// The corpus's screens one after the other, again and again, to `bytes`.
inline std::string ArtScreenStream(std::size_t bytes) {
  const auto screens = bbs_art::Corpus(154);
  std::string out;
  while (out.size() < bytes)
    for (const std::string& screen : screens) out += screen;
  out.resize(bytes);
  return out;
}

}  // namespace dudazir
