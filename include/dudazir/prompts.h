// Asking the caller: a line of text in a field, one key of a set, a hot-key
// menu from a screen file. Keys come from either side (the sysop may answer
// for the caller in a local session); the sysop's hot keys are carried out
// meanwhile, and the field is drawn again after one.
#pragma once

#include <cstdint>
#include <string_view>

#include <dudazir/short_string.h>

namespace dudazir {

// A field on the caller's screen, at the cursor, on one row:
//   InputField field(8);
//   field.allowed = "0123456789";
struct InputField {
  explicit InputField(int characters = 30) : width(characters) {}
  // Characters shown and the most the text holds (1-255); cut to what is
  // left of the row from the cursor.
  int width;
  // The field's colours (PcColour); -1 for the colours as they stand.
  int foreground = -1, background = -1;
  // The characters the field takes; empty for every printable one (32-126
  // and 128-254 of code page 437).
  std::string_view allowed;
  // Shown in the empty part of the field.
  char fill = ' ';
  // Shown for every character typed, for a secret such as a PIN; 0 shows them.
  char mask = 0;
};

// What the caller left in the field, and whether he gave up (Esc, or the
// caller gone): then `text` is the value the field started with.
struct InputResult {
  ShortString text;
  bool cancelled = false;
};

// Reads a line into an empty field: printable characters typed (those of
// `allowed`) go in at the cursor, Backspace and Delete take one out, Left,
// Right, Home and End move, Enter ends, Esc gives up. The cursor is left
// after the text, in the colours that stood before the field. For a caller
// without ANSI (CallerHasAnsi) the field is plain text: no colours, no
// cursor moves, a character taken out as BS, blank, BS.
InputResult InputLine(const InputField& field);
// The same on a field that starts with `value`, the cursor after it.
InputResult EditField(std::string_view value, const InputField& field);

// Waits for one of `keys` (letters in either case) and returns it as `keys`
// has it, shown to the caller with a line end. Enter gives `onEnter` when
// that is one of the keys (the answer in capitals of a "(Y/n)" prompt); any
// other key is passed over. 0 when the caller is gone.
char AskChoice(std::string_view keys, char onEnter = 0);

// A hot-key menu: shows the screen `name` as ShowScreen does (`directory`
// the best place to look, when not empty) and returns the first of `keys`
// the caller presses, letters in either case, as soon as he presses it,
// also while the screen is still being sent (the rest of it is then not
// sent). Nothing is shown of the key. 0 at once when there is no such
// screen (the door may draw a menu of its own and AskChoice), or when the
// caller is gone.
char ShowMenu(std::string_view name, std::string_view keys, std::string_view directory = {});

}  // namespace dudazir
