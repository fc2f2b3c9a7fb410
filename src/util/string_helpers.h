// Text helpers used everywhere: case conversions and styles, the
// case-insensitive replace, the number reader and the unscrambler.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include <dudazir/short_string.h>

namespace dudazir {

using CaseTable = std::array<std::uint8_t, 256>;

// The five translation tables; every byte maps to itself except the 52 ASCII letters.
extern const CaseTable kUpperTable;
extern const CaseTable kLowerTable;
extern const CaseTable kStyleETable;  // VowelLowerStyle
extern const CaseTable kStyleSTable;  // VowelUpperStyle
extern const CaseTable kStyleFTable;  // FixedMixStyle

ShortString Translate(std::string_view text, const CaseTable& table);
ShortString UpperCase(std::string_view text);
ShortString LowerCase(std::string_view text);
ShortString VowelLowerStyle(std::string_view text);
ShortString VowelUpperStyle(std::string_view text);
ShortString FixedMixStyle(std::string_view text);
ShortString NameCase(std::string_view text);

inline std::uint8_t UpperByte(std::uint8_t c) { return kUpperTable[c]; }

// Where the first of the bytes in `set` (one to four of them) stands in
// text, or npos. What a screen's text is searched for on its way out.
std::size_t FindFirstByteOf(std::string_view text, std::string_view set);

// Case-insensitive position of needle in text at or after from, or npos.
std::size_t FindNoCase(std::string_view text, std::string_view needle, std::size_t from = 0);

// Every occurrence of search (ignoring case) replaced by replacement. While a
// replacement is shorter than the search text every search starts again from
// the beginning, so occurrences formed by a deletion are replaced too; when it
// is as long or longer the scan goes on after the inserted text, so the
// operation always ends. ReplaceAll (kit/macros) adds the @-code form.
ShortString ReplaceText(std::string_view text, std::string_view search, std::string_view replacement);

// The value StrToNum gives for a text that is not a valid number.
inline constexpr std::int32_t kInvalidNumber = 0;

// Reads a 32-bit signed number: leading blanks, optional sign, decimal digits or
// "$" and hexadecimal digits, nothing after. An invalid text gives kInvalidNumber.
std::int32_t StrToNum(std::string_view text);
// As StrToNum, telling whether the text was valid.
bool TryStrToNum(std::string_view text, std::int32_t& value);

// Makes a text stored scrambled readable (and scrambles a plain one).
ShortString Unscramble(std::string_view text);

// Appends "\" unless the text already ends in one; an empty text gives "\".
ShortString AddBackslash(std::string_view directory);

// The separator a path is written with: a backslash for a DOS path (one holding a
// backslash or starting with a drive letter), else "/".
char PathSeparatorOf(std::string_view path);
// A directory with its separator at the end, as its own kind of path writes
// it; a text that already ends in either separator, and the empty text, as they are.
ShortString EndWithSeparator(std::string_view directory);

}  // namespace dudazir
