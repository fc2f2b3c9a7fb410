// Saved screens (both sides), the local snapshot and the sysop's line editor.
#pragma once

#include <string_view>

#include <dudazir/short_string.h>

namespace dudazir {

void PushScreen();
void PopScreen();
void SnapScreen();
void UnsnapScreen();
ShortString LineEdit(int column, int row, int maxLength, std::string_view initial, char fill);

// The field editor under LineEdit and the program list: edits text in place
// at (column, row) of the local screen, reading the sysop's keys directly.
struct FieldEditor {
  int column = 1, row = 1;
  std::size_t maxLength = 0;  // characters the text may hold
  std::size_t width = 255;    // characters of it shown
  char fill = ' ';            // shown where a deleted character stood
  bool listKeys = false;      // Up, Down and TAB end the edit; only 32-255 are inserted
};
enum class FieldEnd { kEnter, kEscape, kUp, kDown, kTab };
// Edits until a key ends it; Esc leaves the edits in text (the caller decides).
FieldEnd EditField(ShortString& text, const FieldEditor& field);

}  // namespace dudazir
