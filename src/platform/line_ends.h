// Enter from a caller on a socket line is one CR, however the caller's side
// ends a line: CR LF and CR NUL (telnet clients), CR alone, LF alone (nc).
#pragma once

#include <cstdint>

namespace dudazir {

class LineEnds {
 public:
  // The byte to hand on for b, or -1 when b only completes an Enter that
  // was already handed on.
  int Take(std::uint8_t b) {
    const bool afterCr = afterCr_;
    afterCr_ = b == '\r';
    if (afterCr && (b == '\n' || b == 0)) return -1;
    return b == '\n' ? '\r' : b;
  }
  void Reset() { afterCr_ = false; }

 private:
  bool afterCr_ = false;
};

}  // namespace dudazir
