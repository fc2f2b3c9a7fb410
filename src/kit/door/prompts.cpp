#include "kit/door/prompts.h"

#include <algorithm>

#include <dudazir/key_codes.h>
#include "kit/console/screen_stack.h"
#include "kit/door/format.h"
#include "kit/door/screens.h"
#include "kit/input/keys.h"
#include "kit/output/emit_text.h"
#include "kit/screen/cell_model.h"
#include "kit/state/kit_state.h"

namespace dudazir {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool Takes(const InputField& field, std::int32_t key) {
  if (key < 32 || key > 254 || key == 127) return false;
  const char c = static_cast<char>(key);
  return field.allowed.empty() || field.allowed.find(c) != std::string_view::npos;
}

// A field on the caller's screen and its mirror: where it stands, how wide
// it is, its colours, and how to draw its text. For a caller whose terminal
// shows no ANSI the field is plain text: no colours and no cursor moves, the
// cursor always after the text, a character taken out with BS, blank, BS.
class FieldOnScreen {
 public:
  explicit FieldOnScreen(const InputField& field) : field_(field), plain_(!CallerHasAnsi()) {
    // Column 80 is never written: a character there moves the cursor on to
    // the next row, and on the bottom row scrolls both screens.
    if (LocalScreen.CursorCol() >= CellModel::kCols) EmitText("\r\n");
    row_ = LocalScreen.CursorRow();
    col_ = LocalScreen.CursorCol();
    width_ = std::clamp(field.width, 1, static_cast<int>(ShortString::kMax));
    width_ = std::min(width_, CellModel::kCols - col_);
    beforeFg_ = Output.CurrentFg;
    beforeBg_ = Output.CurrentBg;
    fg_ = field.foreground >= 0 ? field.foreground : beforeFg_ >= 0 ? beforeFg_ : 7;
    bg_ = field.background >= 0 ? field.background : beforeBg_ >= 0 ? beforeBg_ : 0;
  }
  std::size_t Room() const { return static_cast<std::size_t>(width_); }
  bool Plain() const { return plain_; }

  // Draws the field from character `from` on, and puts the cursor at `pos`.
  void Draw(const FieldText& edit, std::size_t from) {
    if (plain_) {
      ShowPlain(Shown(edit.text.view()));
      return;
    }
    SetColour(bg_, fg_, 0);
    GotoRowCol(static_cast<std::int16_t>(row_), static_cast<std::int16_t>(col_ + static_cast<int>(from)));
    FormatSink sink;
    sink.Inert(Shown(edit.text.view().substr(std::min(from, edit.text.size()))));
    const std::size_t used = std::max(from, edit.text.size());
    if (used < Room()) sink.Inert(std::string(Room() - used, field_.fill));
    sink.Flush();
    Place(edit.pos);
  }
  // One character typed at the end: only it is sent.
  void Echo(char c) {
    if (plain_) shown_ += Shown(std::string_view(&c, 1));
    FormatSink sink;
    sink.Inert(Shown(std::string_view(&c, 1)));
    sink.Flush();
  }
  void Place(std::size_t pos) {
    if (plain_) return;
    GotoRowCol(static_cast<std::int16_t>(row_), static_cast<std::int16_t>(col_ + static_cast<int>(pos)));
  }
  // The cursor after the text, the colours as they were before the field.
  void Leave(const FieldText& edit) {
    if (plain_) return;
    Place(edit.text.size());
    if (beforeFg_ >= 0 && beforeBg_ >= 0) SetColour(beforeBg_ & 7, beforeFg_, 0);
  }

 private:
  std::string Shown(std::string_view text) const {
    return field_.mask ? std::string(text.size(), field_.mask) : std::string(text);
  }
  // Changes what the plain field shows into `text`, from the cursor at its end.
  void ShowPlain(const std::string& text) {
    std::size_t same = 0;
    while (same < text.size() && same < shown_.size() && text[same] == shown_[same]) ++same;
    std::string out(shown_.size() - same, '\b');
    out.append(text, same);
    if (shown_.size() > text.size()) {
      out.append(shown_.size() - text.size(), ' ');
      out.append(shown_.size() - text.size(), '\b');
    }
    shown_ = text;
    FormatSink sink;
    sink.Inert(out);
    sink.Flush();
  }
  const InputField& field_;
  const bool plain_;
  std::string shown_;  // what the plain field shows
  int row_ = 1, col_ = 1, width_ = 1;
  int fg_ = 7, bg_ = 0, beforeFg_ = -1, beforeBg_ = -1;
};

}  // namespace

InputResult EditField(std::string_view value, const InputField& field) {
  FieldOnScreen screen(field);
  const ShortString initial(value.substr(0, screen.Room()));
  FieldText edit{initial, initial.size(), screen.Room()};
  screen.Draw(edit, 0);
  for (;;) {
    const std::int32_t key = GetKey();
    if (Input.CarrierLost || key == KeyCode::kEscape) {
      edit = FieldText{initial, initial.size(), screen.Room()};
      screen.Draw(edit, 0);
      screen.Leave(edit);
      return {initial, true};
    }
    switch (key) {
      case KeyCode::kEnter:
        screen.Leave(edit);
        return {edit.text, false};
      case KeyCode::kBackspace:
        if (edit.Backspace()) screen.Draw(edit, edit.pos);
        break;
      case KeyCode::kDel:
        // Many terminals send their Backspace key as the byte that also
        // means Delete: at the end of the text it takes the one before.
        if (edit.pos < edit.text.size() ? edit.Delete() : edit.Backspace()) screen.Draw(edit, edit.pos);
        break;
      case KeyCode::kLeft:
        if (screen.Plain()) break;  // no cursor moves without ANSI
        edit.Left();
        screen.Place(edit.pos);
        break;
      case KeyCode::kRight:
        if (screen.Plain()) break;
        edit.Right();
        screen.Place(edit.pos);
        break;
      case KeyCode::kHome:
        if (screen.Plain()) break;
        edit.Home();
        screen.Place(edit.pos);
        break;
      case KeyCode::kEnd:
        if (screen.Plain()) break;
        edit.End();
        screen.Place(edit.pos);
        break;
      case KeyCode::kHotKeyDone:
        // A hot key may have drawn over the screen (and put it back).
        screen.Draw(edit, 0);
        break;
      default:
        if (!Takes(field, key)) break;
        if (edit.pos == edit.text.size()) {
          if (edit.Insert(static_cast<char>(key))) screen.Echo(static_cast<char>(key));
        } else if (edit.Insert(static_cast<char>(key))) {
          screen.Draw(edit, edit.pos - 1);
        }
        break;
    }
  }
}

InputResult InputLine(const InputField& field) { return EditField("", field); }

char ChoiceFor(std::int32_t key, std::string_view keys) {
  if (key <= 0 || key > 255) return 0;
  const char c = static_cast<char>(key);
  if (keys.find(c) != std::string_view::npos) return c;
  for (const char k : keys)
    if (Upper(k) == Upper(c)) return k;
  return 0;
}

char AskChoice(std::string_view keys, char onEnter) {
  for (;;) {
    const std::int32_t key = GetKey();
    if (Input.CarrierLost) return 0;
    char chosen = ChoiceFor(key, keys);
    if (!chosen && key == KeyCode::kEnter && onEnter && keys.find(onEnter) != std::string_view::npos) chosen = onEnter;
    if (!chosen) continue;
    FormatSink sink;
    sink.Inert(std::string_view(&chosen, 1));
    sink.Text("\r\n");
    sink.Flush();
    return chosen;
  }
}

}  // namespace dudazir
