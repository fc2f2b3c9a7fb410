// The sysop's local screen: 80 x 25 cells of a code page 437 character and a
// PC attribute, the cursor, the text window through which text is written,
// and LocalAttr. It does no I/O; the presenter shows it on a terminal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dudazir {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class CellModel {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  // The attribute of every character written and every cell cleared through the window.
  std::uint8_t LocalAttr = 0x07;

  // Cells by screen position, 1-based; no check (callers stay on the screen).
  Cell& CellAt(int row, int col) { return cells_[(Stored(row) - 1) * kCols + (col - 1)]; }
  const Cell& CellAt(int row, int col) const { return cells_[(Stored(row) - 1) * kCols + (col - 1)]; }
  // Every cell in screen order, row 1 first.
  std::array<Cell, kRows * kCols>& Cells() {
    InScreenOrder();
    return cells_;
  }
  const std::array<Cell, kRows * kCols>& Cells() const {
    InScreenOrder();
    return cells_;
  }

  // --- The text window (window-relative, 1-based positions) ---
  // Sets the window; invalid rectangles are ignored. The cursor goes to its top left.
  void SetWindow(int left, int top, int right, int bottom);
  int WindowLeft() const { return left_; }
  int WindowTop() const { return top_; }
  int WindowRight() const { return right_; }
  int WindowBottom() const { return bottom_; }
  // BS, CR and LF move the cursor; every other byte is stored with LocalAttr.
  void WriteChar(std::uint8_t ch);
  void WriteText(std::string_view text);
  // count bytes that are neither BEL, BS, LF nor CR, each stored as WriteChar
  // would store it, a row's worth at a time.
  void WriteRun(const std::uint8_t* text, std::size_t count);
  // Moves to (x, y) of the window; a target outside the window does nothing.
  void GotoXY(int x, int y);
  int WhereX() const { return col_ - left_ + 1; }
  int WhereY() const { return row_ - top_ + 1; }
  void ClrScr();
  void ClrEol();
  // Bits 0-3 become c and bit 7 is cleared; a c above 15 sets bit 7 and takes c mod 16.
  void TextColor(int c) {
    LocalAttr = static_cast<std::uint8_t>((LocalAttr & 0x70) | (c & 0x0F) | (c > 15 ? 0x80 : 0));
  }
  // Bits 4-6 become c mod 8.
  void TextBackground(int c) { LocalAttr = static_cast<std::uint8_t>((LocalAttr & 0x8F) | ((c & 7) << 4)); }
  void LowVideo() { LocalAttr &= static_cast<std::uint8_t>(~0x08); }
  void HighVideo() { LocalAttr |= 0x08; }

  // --- Direct cell writes and the hardware cursor (screen positions, 1-based) ---
  void SetCursor(int col, int row);
  int CursorCol() const { return col_; }
  int CursorRow() const { return row_; }
  // Characters into consecutive cells, attributes untouched; runs on into the
  // next row and stops at the end of the screen.
  void PutText(int col, int row, std::string_view text);
  // Characters with the attribute bg * 16 + fg.
  void PutColourText(int col, int row, int fg, int bg, std::string_view text);

  friend bool operator==(const CellModel& a, const CellModel& b) {
    a.InScreenOrder();
    b.InScreenOrder();
    return a.LocalAttr == b.LocalAttr && a.cells_ == b.cells_ && a.left_ == b.left_ && a.top_ == b.top_ &&
           a.right_ == b.right_ && a.bottom_ == b.bottom_ && a.col_ == b.col_ && a.row_ == b.row_;
  }

 private:
  void LineFeed();
  void ScrollUp();
  // A window as wide as the screen scrolls by turning which stored row is
  // its first, not by moving every cell (a screen file scrolls on every
  // line): `turned_` rows of the window are stored turned. Row r of the
  // screen is stored as row Stored(r).
  int Stored(int row) const {
    if (turned_ == 0 || row < top_ || row > bottom_) return row;
    int r = row - top_ + turned_;
    if (r > bottom_ - top_) r -= bottom_ - top_ + 1;
    return top_ + r;
  }
  // Stores every row where the screen shows it again.
  void InScreenOrder() const;

  mutable std::array<Cell, kRows * kCols> cells_{};
  mutable int turned_ = 0;
  int left_ = 1, top_ = 1, right_ = kCols, bottom_ = kRows;
  int col_ = 1, row_ = 1;  // the cursor, screen positions
};

}  // namespace dudazir
