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

// The text of a field being edited and its cursor, and what each editing key
// does to them: the one set of rules for the sysop's fields on the local
// screen and the caller's fields a door asks for.
struct FieldText {
  ShortString text;
  std::size_t pos = 0;   // characters left of the cursor
  std::size_t room = 0;  // characters the text may hold (at most 255)

  // A character at the cursor; false when the text is full.
  bool Insert(char c);
  // The character left of the cursor; false when there is none.
  bool Backspace();
  // The character under the cursor (right of it); false when there is none.
  bool Delete();
  void Left() { pos = pos > 0 ? pos - 1 : 0; }
  void Right() { pos = pos < text.size() ? pos + 1 : text.size(); }
  void Home() { pos = 0; }
  void End() { pos = text.size(); }
};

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
FieldEnd EditLocalField(ShortString& text, const FieldEditor& field);

}  // namespace dudazir
