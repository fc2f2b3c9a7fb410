// The @-code language: session values, system codes and colour codes.
#pragma once

#include <string_view>

#include "util/short_string.h"

// Expands every code of a text; at most 255 characters out. Only EmitText calls it.
ShortString ExpandMacros(std::string_view text);

// The @-code form of ReplaceAll: code is "@NAME@"; each occurrence of "@NAME"
// with its modifiers and closing "@" becomes value, formatted by them. The
// search goes on after each inserted value, so a value holding its own code ends.
ShortString ReplaceCode(std::string_view text, std::string_view code, std::string_view value);

ShortString AlignCentre(std::string_view text, int width);
ShortString AlignRight(std::string_view text, int width);
