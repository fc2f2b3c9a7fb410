#include "kit/console/screen_stack.h"

#include <algorithm>
#include <new>

#include <dudazir/key_codes.h>
#include "kit/console/console_server.h"
#include "kit/drivers/local_screen.h"
#include "kit/input/keys.h"
#include "kit/output/emit_text.h"
#include "kit/screen/cell_model.h"
#include "kit/session/session_end.h"
#include "kit/state/kit_state.h"
#include "platform/dos_error.h"
#include "platform/platform.h"

namespace dudazir {

namespace {
constexpr int kSavedCells = 24 * CellModel::kCols;
}  // namespace

void PushScreen() {
  // A ninth level has no slot: the push is refused and its pop will do
  // nothing, so the eight screens below stay intact and in order.
  if (Sysop.ScreenDepth >= kMaxScreenDepth) {
    if (OwnSysop().RefusedPushes < 255) ++OwnSysop().RefusedPushes;
    return;
  }
  std::unique_ptr<SavedScreen> block(new (std::nothrow) SavedScreen);
  if (!block) RuntimeError(DosError::kHeapOverflow);
  std::copy_n(LocalScreen.Cells().begin(), kSavedCells, block->cells.begin());
  block->cursorX = static_cast<std::uint8_t>(LocalScreen.WhereX());
  block->cursorY = static_cast<std::uint8_t>(LocalScreen.WhereY());
  OwnSysop().ScreenStack[OwnSysop().ScreenDepth] = std::move(block);
  ++OwnSysop().ScreenDepth;
}

void PopScreen() {
  if (Sysop.RefusedPushes > 0) {
    --OwnSysop().RefusedPushes;
    return;
  }
  if (Sysop.ScreenDepth == 0) return;  // a pop without its push has nothing to restore
  // The block stays in its slot until the end: the restore below goes through
  // the output pipeline, whose watch may run hot keys that push and pop above it.
  const int level = Sysop.ScreenDepth - 1;
  const SavedScreen* saved = Sysop.ScreenStack[static_cast<std::size_t>(level)].get();
  ClearScreen();
  const bool macros = SetMacroExpansion(false);  // an "@" in a saved cell is a character, not a macro
  if (Session.LocalMode) {
    std::copy_n(saved->cells.begin(), kSavedCells, LocalScreen.Cells().begin());
  } else {
    // The last cell is left out so that neither screen scrolls.
    for (int i = 0; i < kSavedCells - 1; ++i) {
      const Cell c = saved->cells[static_cast<std::size_t>(i)];
      const char ch = static_cast<char>(c.ch);
      WriteColour(c.attr >> 4, c.attr & 15, 0, std::string_view(&ch, 1));
    }
  }
  GotoRowCol(saved->cursorY, saved->cursorX);
  OwnSysop().ScreenStack[static_cast<std::size_t>(level)].reset();
  OwnSysop().ScreenDepth = static_cast<std::uint8_t>(level);
  SetMacroExpansion(macros);
}

void SnapScreen() {
  OwnSysop().ScreenSnapshot.cells = LocalScreen.Cells();
  OwnSysop().ScreenSnapshot.cursorCol = LocalScreen.CursorCol();
  OwnSysop().ScreenSnapshot.cursorRow = LocalScreen.CursorRow();
}

void UnsnapScreen() {
  LocalScreen.Cells() = Sysop.ScreenSnapshot.cells;
  LocalScreen.SetCursor(Sysop.ScreenSnapshot.cursorCol, Sysop.ScreenSnapshot.cursorRow);
}

bool FieldText::Insert(char c) {
  if (text.size() >= std::min(room, ShortString::kMax)) return false;
  pos = std::min(pos, text.size());
  text.Insert(pos, std::string_view(&c, 1));
  ++pos;
  return true;
}

bool FieldText::Backspace() {
  pos = std::min(pos, text.size());
  if (pos == 0) return false;
  text.Erase(pos - 1, 1);
  --pos;
  return true;
}

bool FieldText::Delete() {
  if (pos >= text.size()) return false;
  text.Erase(pos, 1);
  return true;
}

FieldEnd EditLocalField(ShortString& text, const FieldEditor& field) {
  // Without a terminal or an attached console no key will ever come: the
  // field keeps its text.
  if (!SysopPresent()) return FieldEnd::kEscape;
  FieldText edit{text, text.size(), field.maxLength};
  auto show = [&](bool withFill) {
    ShortString shown = edit.text;
    if (withFill) shown += field.fill;
    LocalScreen.PutText(field.column, field.row, shown.view().substr(0, field.width));
  };
  auto done = [&](FieldEnd end) {
    text = edit.text;
    return end;
  };
  for (;;) {
    show(false);
    LocalScreen.SetCursor(field.column + static_cast<int>(std::min(edit.pos, field.width)), field.row);
    PresentNow();  // the key read below waits without presenting; the sysop must see each key
    const std::uint8_t k = ReadLocalKey();
    if (k == 0) {
      switch (ReadLocalKey()) {
        case 0x4D:
          edit.Right();
          break;
        case 0x4B:
          edit.Left();
          break;
        case 0x47:
          edit.Home();
          break;
        case 0x4F:
          edit.End();
          break;
        case 0x48:
          if (field.listKeys) return done(FieldEnd::kUp);
          break;
        case 0x50:
          if (field.listKeys) return done(FieldEnd::kDown);
          break;
        case 0x53:  // Del
          edit.Delete();
          show(true);
          break;
        default:
          break;
      }
    } else if (k == KeyCode::kBackspace) {
      if (edit.Backspace()) show(true);
    } else if (k == KeyCode::kEnter) {
      return done(FieldEnd::kEnter);
    } else if (k == KeyCode::kEscape) {
      return done(FieldEnd::kEscape);
    } else if (field.listKeys && k == 9) {
      return done(FieldEnd::kTab);
    } else if (!field.listKeys || k >= 32) {
      edit.Insert(static_cast<char>(k));
    }
  }
}

ShortString LineEdit(int column, int row, int maxLength, std::string_view initial, char fill) {
  ShortString text(initial);
  FieldEditor field;
  field.column = column;
  field.row = row;
  field.maxLength = static_cast<std::size_t>(std::clamp(maxLength, 0, static_cast<int>(ShortString::kMax)));
  field.fill = fill;
  return EditLocalField(text, field) == FieldEnd::kEnter ? text : ShortString(initial);
}

}  // namespace dudazir
