#include "kit/door/windows.h"

#include <algorithm>
#include <exception>
#include <string>

#include "kit/door/format.h"
#include "kit/output/emit_text.h"
#include "kit/screen/cell_model.h"
#include "kit/state/kit_state.h"

namespace dudazir {

namespace {

constexpr int kBottomRow = 24;  // row 25 is the sysop's status line

struct Frame {
  char topLeft, topRight, bottomLeft, bottomRight, across, down;
};
constexpr Frame kSingle{'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
constexpr Frame kDouble{'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};

// The cell no output may write: a character there scrolls the screen.
bool IsLastCell(int row, int column) { return row == kBottomRow && column == CellModel::kCols; }

// Sends `text` from (row, column) on, in fg on bg, as it stands; the last
// cell of the screen is left out.
void Put(int row, int column, int fg, int bg, std::string_view text) {
  if (text.empty()) return;
  if (IsLastCell(row, column + static_cast<int>(text.size()) - 1)) text.remove_suffix(1);
  if (text.empty()) return;
  GotoRowCol(static_cast<std::int16_t>(row), static_cast<std::int16_t>(column));
  SetColour(bg, fg, 0);
  FormatSink sink;
  sink.Inert(text);
  sink.Flush();
}

// A byte of a saved cell as it can be sent again: the renderer drew every
// byte but its controls as a glyph, so only what a direct write put there
// (a control byte, or the kit's own mark) goes back as a blank.
char Resendable(std::uint8_t ch) {
  switch (ch) {
    case 0:
    case 1:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 27:
      return ' ';
    default:
      return static_cast<char>(ch);
  }
}

}  // namespace

bool FitBox(int& row, int& column, int& height, int& width) {
  const int bottom = std::min(row + height - 1, kBottomRow), right = std::min(column + width - 1, CellModel::kCols);
  row = std::max(row, 1);
  column = std::max(column, 1);
  height = bottom - row + 1;
  width = right - column + 1;
  return height >= 2 && width >= 2;
}

void DrawBox(int row, int column, int height, int width, std::string_view title, const BoxStyle& style) {
  if (!FitBox(row, column, height, width)) return;
  const Frame& f = style.doubleLine ? kDouble : kSingle;
  const int fg = std::clamp(style.foreground, 0, 15), bg = std::clamp(style.background, 0, 7);
  const std::size_t inner = static_cast<std::size_t>(width - 2);
  // The top side, the title in its middle with a blank on either side.
  const std::string_view shownTitle = title.substr(0, inner >= 2 ? inner - 2 : 0);
  const std::size_t titled = shownTitle.empty() ? 0 : shownTitle.size() + 2;
  const std::size_t before = (inner - titled) / 2;
  // One side of the frame: its ends and what runs between them.
  auto side = [](char first, std::size_t count, char between, char last) {
    std::string s;
    if (first) s += first;
    s.append(count, between);
    if (last) s += last;
    return s;
  };
  Put(row, column, fg, bg, side(f.topLeft, before, f.across, 0));
  if (titled)
    Put(row, column + 1 + static_cast<int>(before), std::clamp(style.titleForeground, 0, 15), bg,
        side(' ', 0, ' ', 0).append(shownTitle).append(1, ' '));
  Put(row, column + 1 + static_cast<int>(before + titled), fg, bg,
      side(0, inner - before - titled, f.across, f.topRight));
  const std::string middle = side(f.down, inner, ' ', f.down);
  for (int r = row + 1; r < row + height - 1; ++r) Put(r, column, fg, bg, middle);
  Put(row + height - 1, column, fg, bg, side(f.bottomLeft, inner, f.across, f.bottomRight));
  GotoRowCol(static_cast<std::int16_t>(std::min(row + 1, row + height - 1)),
             static_cast<std::int16_t>(std::min(column + 1, column + width - 1)));
}

Window::Window(int row, int column, int height, int width, std::string_view title, const BoxStyle& style)
    : style_(style) {
  cursorRow_ = LocalScreen.CursorRow();
  cursorColumn_ = LocalScreen.CursorCol();
  foreground_ = Output.CurrentFg;
  background_ = Output.CurrentBg;
  if (!FitBox(row, column, height, width)) return;
  row_ = row;
  column_ = column;
  height_ = height;
  width_ = width;
  saved_.reserve(static_cast<std::size_t>(height * width));
  for (int r = row; r < row + height; ++r)
    for (int c = column; c < column + width; ++c) {
      const Cell cell = LocalScreen.CellAt(r, c);
      saved_.push_back(static_cast<std::uint16_t>(cell.ch | cell.attr << 8));
    }
  open_ = true;
  DrawBox(row, column, height, width, title, style);
}

Window::~Window() noexcept(false) {
  // An end of the program unwinding through the door (a test's stand-in for
  // the end) puts nothing back: nobody will see it.
  if (std::uncaught_exceptions() == 0) Close();
}

void Window::Close() {
  if (!open_) return;
  open_ = false;
  const bool macros = SetMacroExpansion(false);  // an "@" in a saved cell is a character
  for (int r = 0; r < height_; ++r) {
    // Each run of one attribute goes as one text.
    int c = 0;
    while (c < width_) {
      const std::uint8_t attr = static_cast<std::uint8_t>(saved_[static_cast<std::size_t>(r * width_ + c)] >> 8);
      std::string run;
      int end = c;
      while (end < width_) {
        const std::uint16_t cell = saved_[static_cast<std::size_t>(r * width_ + end)];
        if (cell >> 8 != attr) break;
        run += Resendable(static_cast<std::uint8_t>(cell & 0xFF));
        ++end;
      }
      Put(row_ + r, column_ + c, attr & 15, attr >> 4, run);
      c = end;
    }
  }
  SetMacroExpansion(macros);
  GotoRowCol(static_cast<std::int16_t>(cursorRow_), static_cast<std::int16_t>(cursorColumn_));
  if (foreground_ >= 0 && background_ >= 0) SetColour(background_ & 7, foreground_, 0);
  saved_.clear();
}

void Window::Goto(int row, int column) const {
  if (InsideRows() == 0 || InsideColumns() == 0) return;
  row = std::clamp(row, 1, InsideRows());
  column = std::clamp(column, 1, InsideColumns());
  GotoRowCol(static_cast<std::int16_t>(row_ + row), static_cast<std::int16_t>(column_ + column));
}

void Window::Clear() const {
  if (!open_ || InsideRows() == 0 || InsideColumns() == 0) return;
  const std::string blank(static_cast<std::size_t>(InsideColumns()), ' ');
  const int fg = std::clamp(style_.foreground, 0, 15), bg = std::clamp(style_.background, 0, 7);
  for (int r = 1; r <= InsideRows(); ++r) Put(row_ + r, column_ + 1, fg, bg, blank);
  Goto(1, 1);
}

}  // namespace dudazir
