#include "kit/screen/cell_model.h"

#include <algorithm>
#include <cstring>

namespace dudazir {

namespace {

// count blanks in attr from cells on, stored as two-byte patterns (which the
// compiler writes many at a time; a fill with a Cell it builds on the stack
// and writes one at a time).
void FillBlank(Cell* cells, std::ptrdiff_t count, std::uint8_t attr) {
  const Cell blank{' ', attr};
  std::uint16_t pattern;
  static_assert(sizeof(Cell) == sizeof pattern);
  std::memcpy(&pattern, &blank, sizeof pattern);
  auto* bytes = reinterpret_cast<unsigned char*>(cells);
  for (std::ptrdiff_t i = 0; i < count; ++i) std::memcpy(bytes + i * 2, &pattern, sizeof pattern);
}

}  // namespace

void CellModel::InScreenOrder() const {
  if (turned_ == 0) return;
  const auto first = cells_.begin() + (top_ - 1) * kCols;
  std::rotate(first, first + turned_ * kCols, cells_.begin() + bottom_ * kCols);
  turned_ = 0;
}

void CellModel::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kCols || bottom > kRows || left > right || top > bottom) return;
  InScreenOrder();
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  col_ = left_;
  row_ = top_;
  pending_ = false;
  rtop_ = top_;
  rbottom_ = bottom_;
}

void CellModel::ScrollUp() {
  if (left_ == 1 && right_ == kCols && rtop_ == top_ && rbottom_ == bottom_) {
    if (++turned_ > bottom_ - top_) turned_ = 0;
    FillBlank(&CellAt(bottom_, 1), kCols, LocalAttr);
    return;
  }
  ShiftRows(rtop_, rbottom_, -1);
}

void CellModel::ShiftRows(int from, int to, int by) {
  InScreenOrder();
  const int width = right_ - left_ + 1;
  if (by < 0) {
    for (int r = from; r <= to; ++r) {
      if (r - by <= to)
        std::copy_n(&CellAt(r - by, left_), width, &CellAt(r, left_));
      else
        FillBlank(&CellAt(r, left_), width, LocalAttr);
    }
  } else {
    for (int r = to; r >= from; --r) {
      if (r - by >= from)
        std::copy_n(&CellAt(r - by, left_), width, &CellAt(r, left_));
      else
        FillBlank(&CellAt(r, left_), width, LocalAttr);
    }
  }
}

void CellModel::LineFeed() {
  if (row_ < bottom_ && row_ != rbottom_) {
    ++row_;
    return;
  }
  // On the region's bottom row the region scrolls; so does the whole window
  // for a cursor that a direct write put below it, as on its bottom row.
  // Below a region, the cursor stops at the window's bottom row.
  if (row_ == rbottom_ || (rtop_ == top_ && rbottom_ == bottom_)) ScrollUp();
}

void CellModel::WriteChar(std::uint8_t ch) {
  switch (ch) {
    case 7:  // the local screen does not beep
      return;
    case 8:  // an owed wrap is given up; the cursor stays on the last column
      if (pending_)
        pending_ = false;
      else if (col_ > left_)
        --col_;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      col_ = left_;
      pending_ = false;
      return;
    default:
      if (pending_) WrapNow();
      CellAt(row_, col_) = Cell{ch, LocalAttr};
      if (++col_ > right_) {
        col_ = left_;
        LineFeed();
      }
  }
}

namespace {
// Characters into consecutive cells with one attribute; the two never overlap.
void FillCells(Cell* __restrict cells, const std::uint8_t* __restrict text, std::size_t count, std::uint8_t attr) {
  for (std::size_t i = 0; i < count; ++i) cells[i] = Cell{text[i], attr};
}
}  // namespace

void CellModel::WriteRunOnward(const std::uint8_t* text, std::size_t count) {
  if (pending_ && count > 0) WrapNow();
  while (count > 0) {
    // A cursor that a direct write left right of the window writes one cell
    // where it stands, then wraps, as WriteChar does.
    const std::size_t room = col_ <= right_ ? static_cast<std::size_t>(right_ - col_ + 1) : 1;
    const std::size_t n = std::min(room, count);
    FillCells(&CellAt(row_, col_), text, n, LocalAttr);
    text += n;
    count -= n;
    col_ += static_cast<int>(n);
    if (col_ > right_) {
      col_ = left_;
      LineFeed();
    }
  }
}

void CellModel::WriteRun(const std::uint8_t* text, std::size_t count, Wrap wrap) {
  if (wrap == Wrap::kAtOnce) {
    WriteRun(text, count);
    return;
  }
  if (count == 0) return;
  if (wrap == Wrap::kOff) {
    pending_ = false;
    // What does not fit lands, character by character, on the last column:
    // the last of them stays. A cursor that a direct write left right of the
    // window writes where it stands.
    if (col_ > right_) {
      CellAt(row_, col_) = Cell{text[count - 1], LocalAttr};
      return;
    }
    const std::size_t room = static_cast<std::size_t>(right_ - col_ + 1);
    if (count < room) {
      FillCells(&CellAt(row_, col_), text, count, LocalAttr);
      col_ += static_cast<int>(count);
    } else {
      FillCells(&CellAt(row_, col_), text, room - 1, LocalAttr);
      CellAt(row_, right_) = Cell{text[count - 1], LocalAttr};
      col_ = right_;
    }
    return;
  }
  // A run that ends before the last column is no different from one at once.
  if (!pending_ && col_ >= left_ && col_ < right_ && static_cast<std::size_t>(right_ - col_) >= count) {
    FillCells(&CellAt(row_, col_), text, count, LocalAttr);
    col_ += static_cast<int>(count);
    return;
  }
  // All but the last character as at once (a wrap in the middle of a run
  // is no different); the last one stays on the last column, owing its wrap.
  if (pending_) WrapNow();
  WriteRun(text, count - 1);
  CellAt(row_, col_) = Cell{text[count - 1], LocalAttr};
  if (col_ >= right_)
    pending_ = true;
  else
    ++col_;
}

void CellModel::WriteText(std::string_view text) {
  for (char c : text) WriteChar(static_cast<std::uint8_t>(c));
}

void CellModel::GotoXY(int x, int y) {
  const int col = left_ + x - 1, row = top_ + y - 1;
  if (x < 1 || y < 1 || col > right_ || row > bottom_) return;
  col_ = col;
  row_ = row;
  pending_ = false;
}

void CellModel::ClrScr() {
  if (left_ == 1 && right_ == kCols) {
    // The window's rows are one block of the store, however they are turned;
    // blank, they are in screen order again.
    FillBlank(&cells_[static_cast<std::size_t>((top_ - 1) * kCols)], (bottom_ - top_ + 1) * kCols, LocalAttr);
    turned_ = 0;
  } else {
    for (int r = top_; r <= bottom_; ++r) FillBlank(&CellAt(r, left_), right_ - left_ + 1, LocalAttr);
  }
  col_ = left_;
  row_ = top_;
  pending_ = false;
}

void CellModel::ClrEol() { FillBlank(&CellAt(row_, col_), right_ - col_ + 1, LocalAttr); }

void CellModel::SetRegion(int top, int bottom) {
  if (top < 1 || top >= bottom || top_ + bottom - 1 > bottom_) return;
  InScreenOrder();
  rtop_ = top_ + top - 1;
  rbottom_ = top_ + bottom - 1;
}

void CellModel::EraseColumns(int from, int to) {
  from = std::max(from, 1);
  to = std::min(to, right_ - left_ + 1);
  if (from > to || row_ < 1 || row_ > kRows) return;
  FillBlank(&CellAt(row_, left_ + from - 1), to - from + 1, LocalAttr);
}

void CellModel::EraseRows(int from, int to) {
  from = std::max(from, 1);
  to = std::min(to, bottom_ - top_ + 1);
  for (int r = top_ + from - 1; r <= top_ + to - 1; ++r) FillBlank(&CellAt(r, left_), right_ - left_ + 1, LocalAttr);
}

void CellModel::InsertChars(int n) {
  const int at = WhereXPastEdge(), width = right_ - left_ + 1;
  if (at < 1 || at > width || n < 1 || row_ < 1 || row_ > kRows) return;
  n = std::min(n, width - at + 1);
  Cell* row = &CellAt(row_, left_);
  std::copy_backward(row + at - 1, row + width - n, row + width);
  FillBlank(row + at - 1, n, LocalAttr);
}

void CellModel::DeleteChars(int n) {
  const int at = WhereXPastEdge(), width = right_ - left_ + 1;
  if (at < 1 || at > width || n < 1 || row_ < 1 || row_ > kRows) return;
  n = std::min(n, width - at + 1);
  Cell* row = &CellAt(row_, left_);
  std::copy(row + at - 1 + n, row + width, row + at - 1);
  FillBlank(row + width - n, n, LocalAttr);
}

void CellModel::InsertLines(int n) {
  if (row_ < top_ || row_ > bottom_ || n < 1) return;
  const int last = ShiftBottom();
  ShiftRows(row_, last, std::min(n, last - row_ + 1));
}

void CellModel::DeleteLines(int n) {
  if (row_ < top_ || row_ > bottom_ || n < 1) return;
  const int last = ShiftBottom();
  ShiftRows(row_, last, -std::min(n, last - row_ + 1));
}

void CellModel::SetCursor(int col, int row) {
  col_ = std::clamp(col, 1, kCols);
  row_ = std::clamp(row, 1, kRows);
  pending_ = false;
}

template <typename Write>
void CellModel::PutAlong(int col, int row, std::string_view text, Write write) {
  if (col < 1 || row < 1 || row > kRows || col > kCols) return;
  // Row by row where each is stored, so that a direct write (the status
  // line's, every fiftieth tick) leaves the window's rows lying as they do.
  while (!text.empty() && row <= kRows) {
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(kCols - col + 1));
    Cell* cells = &CellAt(row, col);
    for (std::size_t i = 0; i < n; ++i) write(cells[i], static_cast<std::uint8_t>(text[i]));
    text.remove_prefix(n);
    col = 1;
    ++row;
  }
}

void CellModel::PutText(int col, int row, std::string_view text) {
  PutAlong(col, row, text, [](Cell& cell, std::uint8_t ch) { cell.ch = ch; });
}

void CellModel::PutColourText(int col, int row, int fg, int bg, std::string_view text) {
  const auto attr = static_cast<std::uint8_t>(bg * 16 + fg);
  PutAlong(col, row, text, [attr](Cell& cell, std::uint8_t ch) { cell = Cell{ch, attr}; });
}

}  // namespace dudazir
