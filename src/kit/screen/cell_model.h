// The sysop's local screen: 80 x 25 cells of a code page 437 character and a
// PC attribute, the cursor, the text window through which text is written,
// and LocalAttr. It does no I/O; the presenter shows it on a terminal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // Sets the window; invalid rectangles are ignored. The cursor goes to its
  // top left and the scrolling region becomes the whole window.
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
  void WriteRun(const std::uint8_t* text, std::size_t count) {
    // Most runs end before the right edge: stored where the cursor stands.
    if (!pending_ && col_ + static_cast<std::ptrdiff_t>(count) <= right_) {
      Cell* cells = &CellAt(row_, col_);
      for (std::size_t i = 0; i < count; ++i) cells[i] = Cell{text[i], LocalAttr};
      col_ += static_cast<int>(count);
      return;
    }
    WriteRunOnward(text, count);
  }
  // How a run meets the window's right edge: at once on to the next row (as
  // WriteChar), deferred (the cursor stays on the last column and the next
  // character written wraps first), or not at all (each character past the
  // edge takes the last column).
  enum class Wrap : std::uint8_t { kAtOnce, kDeferred, kOff };
  void WriteRun(const std::uint8_t* text, std::size_t count, Wrap wrap);
  // The same in any wrap, where `readable` bytes from text may be read
  // (count of them are the run): a short run that ends before the right
  // edge (in every wrap the same) is stored sixteen cells at a time, those
  // past it written back as they were.
  void WriteRunWithin(const std::uint8_t* text, std::size_t count, std::size_t readable, Wrap wrap) {
#if defined(__SSE2__)
    if (readable >= 16 && count <= 16 && !pending_ && col_ + static_cast<std::ptrdiff_t>(count) <= right_) {
      const auto at = static_cast<std::size_t>((Stored(row_) - 1) * kCols + (col_ - 1));
      if (at + 16 <= cells_.size()) {
        static_assert(sizeof(Cell) == 2 && offsetof(Cell, ch) == 0, "a cell is its character, then its attribute");
        auto* cells = reinterpret_cast<__m128i*>(&cells_[at]);
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
        const __m128i a = _mm_set1_epi8(static_cast<char>(LocalAttr));
        const __m128i n = _mm_set1_epi16(static_cast<short>(count));
        const __m128i lo = _mm_cmplt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), n);
        const __m128i hi = _mm_cmplt_epi16(_mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15), n);
        const __m128i was0 = _mm_loadu_si128(cells), was1 = _mm_loadu_si128(cells + 1);
        _mm_storeu_si128(cells, _mm_or_si128(_mm_and_si128(lo, _mm_unpacklo_epi8(t, a)), _mm_andnot_si128(lo, was0)));
        _mm_storeu_si128(cells + 1,
                         _mm_or_si128(_mm_and_si128(hi, _mm_unpackhi_epi8(t, a)), _mm_andnot_si128(hi, was1)));
        col_ += static_cast<int>(count);
        return;
      }
    }
#endif
    (void)readable;
    if (wrap == Wrap::kAtOnce)
      WriteRun(text, count);
    else
      WriteRun(text, count, wrap);
  }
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

  // --- What terminals do beyond the window's own operations ---
  // A deferred wrap is owed: the cursor stands on the last column it wrote,
  // and the next character goes to the start of the next row. Every cursor
  // move but LF settles it; a column counted from the cursor counts one past
  // the edge meanwhile (see WhereXPastEdge).
  bool WrapPending() const { return pending_; }
  int WhereXPastEdge() const { return WhereX() + (pending_ ? 1 : 0); }
  // The rows that scroll (window-relative): the whole window until a region
  // is set. A line feed on the region's bottom row scrolls the region; below
  // it, the cursor goes down to the window's bottom row and stops there.
  int RegionTop() const { return rtop_ - top_ + 1; }
  int RegionBottom() const { return rbottom_ - top_ + 1; }
  // Sets the region (window-relative rows, top above bottom, both inside the
  // window; anything else is ignored).
  void SetRegion(int top, int bottom);
  // Spaces in LocalAttr over columns from..to of the cursor's row, clipped to
  // the window; the cursor does not move.
  void EraseColumns(int from, int to);
  // Spaces in LocalAttr over whole rows from..to of the window.
  void EraseRows(int from, int to);
  // n blanks in at the cursor's column, the rest of the row moving right (what
  // passes the right edge is lost); or n characters out, the rest moving left
  // and blanks coming in at the edge.
  void InsertChars(int n);
  void DeleteChars(int n);
  // n blank rows in at the cursor's row, the rows below moving down to the
  // region's bottom (or the window's, for a cursor outside the region) and
  // lost past it; or n rows out, the rows below moving up and blank rows
  // coming in at the bottom.
  void InsertLines(int n);
  void DeleteLines(int n);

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
           a.right_ == b.right_ && a.bottom_ == b.bottom_ && a.col_ == b.col_ && a.row_ == b.row_ &&
           a.pending_ == b.pending_ && a.rtop_ == b.rtop_ && a.rbottom_ == b.rbottom_;
  }

 private:
  void LineFeed();
  // WriteRun where the run reaches the right edge (or a wrap is owed).
  void WriteRunOnward(const std::uint8_t* text, std::size_t count);
  // The owed wrap of a deferred one, carried out.
  void WrapNow() {
    pending_ = false;
    col_ = left_;
    LineFeed();
  }
  // Scrolls the region up one row.
  void ScrollUp();
  // The last row that rows inserted or deleted at the cursor move within.
  int ShiftBottom() const { return row_ >= rtop_ && row_ <= rbottom_ ? rbottom_ : bottom_; }
  // Moves rows from..to (screen rows, inclusive) of the window by `by` rows
  // (down when positive), blanking the rows they leave.
  void ShiftRows(int from, int to, int by);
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
  // Calls write(cell, ch) for each character of text from (col, row) on,
  // running on into the next rows and stopping at the end of the screen.
  template <typename Write>
  void PutAlong(int col, int row, std::string_view text, Write write);

  mutable std::array<Cell, kRows * kCols> cells_{};
  mutable int turned_ = 0;
  int left_ = 1, top_ = 1, right_ = kCols, bottom_ = kRows;
  int col_ = 1, row_ = 1;           // the cursor, screen positions
  bool pending_ = false;            // a deferred wrap is owed
  int rtop_ = 1, rbottom_ = kRows;  // the scrolling region, screen rows inside the window
};

}  // namespace dudazir
