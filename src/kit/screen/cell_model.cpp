#include "kit/screen/cell_model.h"

#include <algorithm>

namespace dudazir {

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
}

void CellModel::ScrollUp() {
  if (left_ == 1 && right_ == kCols) {
    if (++turned_ > bottom_ - top_) turned_ = 0;
    std::fill_n(&CellAt(bottom_, 1), kCols, Cell{' ', LocalAttr});
    return;
  }
  InScreenOrder();
  for (int r = top_; r < bottom_; ++r) std::copy_n(&CellAt(r + 1, left_), right_ - left_ + 1, &CellAt(r, left_));
  std::fill_n(&CellAt(bottom_, left_), right_ - left_ + 1, Cell{' ', LocalAttr});
}

void CellModel::LineFeed() {
  if (row_ < bottom_)
    ++row_;
  else
    ScrollUp();
}

void CellModel::WriteChar(std::uint8_t ch) {
  switch (ch) {
    case 7:  // the local screen does not beep
      return;
    case 8:
      if (col_ > left_) --col_;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      col_ = left_;
      return;
    default:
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

void CellModel::WriteRun(const std::uint8_t* text, std::size_t count) {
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

void CellModel::WriteText(std::string_view text) {
  for (char c : text) WriteChar(static_cast<std::uint8_t>(c));
}

void CellModel::GotoXY(int x, int y) {
  const int col = left_ + x - 1, row = top_ + y - 1;
  if (x < 1 || y < 1 || col > right_ || row > bottom_) return;
  col_ = col;
  row_ = row;
}

void CellModel::ClrScr() {
  for (int r = top_; r <= bottom_; ++r) std::fill_n(&CellAt(r, left_), right_ - left_ + 1, Cell{' ', LocalAttr});
  col_ = left_;
  row_ = top_;
}

void CellModel::ClrEol() { std::fill_n(&CellAt(row_, col_), right_ - col_ + 1, Cell{' ', LocalAttr}); }

void CellModel::SetCursor(int col, int row) {
  col_ = std::clamp(col, 1, kCols);
  row_ = std::clamp(row, 1, kRows);
}

void CellModel::PutText(int col, int row, std::string_view text) {
  if (col < 1 || row < 1 || row > kRows || col > kCols) return;
  InScreenOrder();
  std::size_t at = static_cast<std::size_t>((row - 1) * kCols + (col - 1));
  for (char c : text) {
    if (at >= cells_.size()) return;
    cells_[at++].ch = static_cast<std::uint8_t>(c);
  }
}

void CellModel::PutColourText(int col, int row, int fg, int bg, std::string_view text) {
  if (col < 1 || row < 1 || row > kRows || col > kCols) return;
  const std::uint8_t attr = static_cast<std::uint8_t>(bg * 16 + fg);
  InScreenOrder();
  std::size_t at = static_cast<std::size_t>((row - 1) * kCols + (col - 1));
  for (char c : text) {
    if (at >= cells_.size()) return;
    cells_[at++] = Cell{static_cast<std::uint8_t>(c), attr};
  }
}

}  // namespace dudazir
