// Boxes and windows on the caller's screen and its copy on the sysop's:
// a framed box with a title, and a window, which is a box that puts back
// what was under it when it closes.
//
//   {
//     Window scores(5, 20, 12, 40, "High scores");
//     scores.Goto(1, 2);
//     EmitFormat("{:<20} {:>6}", name, points);
//     GetKey();
//   }  // the screen as it was before the window, on both sides
//
// Rows 1-24 and columns 1-80 hold a box; one that does not fit is cut to
// them. The bottom right cell of the screen (row 24, column 80) is never
// written, since a character there scrolls the caller's screen.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <dudazir/colours.h>

namespace dudazir {

struct BoxStyle {
  explicit BoxStyle(int frame = PcColour::kLightCyan, int inside = PcColour::kBlue, int title = PcColour::kYellow,
                    bool doubleLines = false)
      : foreground(frame), background(inside), titleForeground(title), doubleLine(doubleLines) {}
  int foreground, background;  // the frame's colours, and the inside's
  int titleForeground;
  bool doubleLine;  // the frame in double lines
};

// Draws a framed box of `height` rows and `width` columns whose top left
// corner is at (row, column), the inside cleared in the box's colours and
// the title (shown as it stands, no code in it acts) centred in the top
// side. The cursor is left on the first cell inside. A box needs 2 rows and
// 2 columns at least; a smaller one draws nothing.
void DrawBox(int row, int column, int height, int width, std::string_view title, const BoxStyle& style = BoxStyle());

// A box that saves the cells under it (from the sysop's copy of the screen,
// which holds what the caller sees) when it opens, and sends them back to
// both screens when it closes, with the cursor and the colours as they were.
// Windows that overlap close in the reverse order of their opening, which
// scopes give by themselves.
class Window {
 public:
  Window(int row, int column, int height, int width, std::string_view title, const BoxStyle& style = BoxStyle());
  // Closes it, unless the program is ending.
  ~Window() noexcept(false);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The screen under the window put back; the second and later calls do nothing.
  void Close();
  // The cursor to (row, column) of the inside: (1, 1) is the first cell
  // within the frame. Places outside the inside are moved to its edge.
  void Goto(int row, int column) const;
  // Clears the inside in the box's colours; the cursor to (1, 1).
  void Clear() const;
  int InsideRows() const { return height_ > 2 ? height_ - 2 : 0; }
  int InsideColumns() const { return width_ > 2 ? width_ - 2 : 0; }

 private:
  int row_ = 1, column_ = 1, height_ = 0, width_ = 0;
  BoxStyle style_;
  std::vector<std::uint16_t> saved_;  // character | attribute << 8, row by row
  int cursorRow_ = 1, cursorColumn_ = 1, foreground_ = -1, background_ = -1;
  bool open_ = false;
};

}  // namespace dudazir
