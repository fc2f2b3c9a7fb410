// Saved screens (both sides), the local snapshot and the sysop's line editor.
#pragma once

#include <string_view>

#include "util/short_string.h"

void PushScreen();
void PopScreen();
void SnapScreen();
void UnsnapScreen();
ShortString LineEdit(int column, int row, int maxLength, std::string_view initial, char fill);
