// The sysop's status line on row 25.
#pragma once

#include <cstdint>

#include <dudazir/short_string.h>

namespace dudazir {

// Stores the page in the session record and draws it (pages 1-10).
void DrawStatusLine(int page);

// The credit text with which the page-8 banner starts.
inline constexpr const char* kBannerCredit = "dudazir door kit - the sysop console of moxnews";

// What the status line shows as free memory: the bytes free inside the
// process's heap (the allocator's free blocks), at most the largest signed
// 32-bit value.
std::int32_t FreeMemoryBytes();

// The text of a status page as it would be drawn (up to 86 characters; only
// the first 80 reach the screen). Empty for pages outside 1-10.
ShortString StatusPageText(int page);

}  // namespace dudazir
