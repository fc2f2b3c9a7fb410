// The @-code language: session values, system codes and colour codes.
#pragma once

#include <string_view>

#include <dudazir/short_string.h>
#include "util/string_helpers.h"

// ExpandMacros (at most 255 characters out) and LiteralText are declared in
// the public header.
#include <dudazir/macros.h>

namespace dudazir {

// The @-code form of ReplaceAll: code is "@NAME@"; each occurrence of "@NAME"
// with its modifiers and closing "@" becomes value, formatted by them. The
// search goes on after each inserted value, so a value holding its own code ends.
ShortString ReplaceCode(std::string_view text, std::string_view code, std::string_view value);

// Every occurrence of search replaced: an @-code ("@NAME@", longer than three
// characters) in its macro form (ReplaceCode), any other text as ReplaceText
// does it.
ShortString ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement);

// How many characters from pos make one code the expander acts on: a colour
// code ("@X" and its two digits), a cursor code ("@POS:nn@"), or a known
// @-code with its modifiers and closing "@" (to the end of the text when it
// has none); 0 when none begins there. What a text style must leave alone.
std::size_t CodeLengthAt(std::string_view text, std::size_t pos);

// The bytes without which ExpandMacros gives a text back as it stands (cut
// to 255): the start of every code, and the byte that shields one.
std::string_view ExpansionTriggers();

ShortString AlignCentre(std::string_view text, int width);
ShortString AlignRight(std::string_view text, int width);

// The expander's own replacement, for values that come from callers, other
// nodes or the host: as ReplaceCode, but name is the code without its closing
// "@" ("@NAME"), and the value is inserted so that nothing in it is taken for
// a code afterwards. A byte 1 goes before the value and after each of its "@"
// characters (the last stage of ExpandMacros removes every byte 1); widths
// count every character of the value, since all of it is shown as it stands.
void ReplaceShownCode(ShortString& text, std::string_view name, std::string_view value);

// ReplaceShownCode, with the value worked out only when the code is present:
// some values are costly (free disk space, another node's activity file).
template <typename ValueOf>
void ReplaceShownCodeIfPresent(ShortString& text, std::string_view name, ValueOf&& valueOf);

template <typename ValueOf>
void ReplaceShownCodeIfPresent(ShortString& text, std::string_view name, ValueOf&& valueOf) {
  if (FindNoCase(text.view(), name, 0) == ShortString::npos) return;
  const ShortString value(valueOf());
  ReplaceShownCode(text, name, value.view());
}

}  // namespace dudazir
