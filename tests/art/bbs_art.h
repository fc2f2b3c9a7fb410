// ANSI screens of the kind a BBS sends its callers, generated from a seed:
// code page 437 blocks and box drawing, a colour change every few
// characters, rows placed with the cursor and gaps skipped with ESC[nC,
// ESC[s and ESC[u around a prompt, clears, rows of exactly 80 characters
// (some ending in CR LF, some wrapping into the next), and screens longer
// than 25 rows that scroll. Written for this project; the same seed always
// gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dudazir::bbs_art {

// One screen, code page 437 bytes with their ANSI sequences.
std::string Screen(std::uint32_t seed);
// The corpus: screens from seeds 1 to count.
std::vector<std::string> Corpus(int count);

}  // namespace dudazir::bbs_art
