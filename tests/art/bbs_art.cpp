#include "art/bbs_art.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace dudazir::bbs_art {

namespace {

// A small generator of its own, so that the screens do not change with the
// standard library.
class Dice {
 public:
  explicit Dice(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
  // 0 to n - 1.
  int Roll(int n) {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<int>((state_ >> 8) % static_cast<std::uint32_t>(n));
  }
  bool Chance(int percent) { return Roll(100) < percent; }
  template <typename T, std::size_t N>
  const T& Pick(const std::array<T, N>& from) {
    return from[static_cast<std::size_t>(Roll(static_cast<int>(N)))];
  }

 private:
  std::uint32_t state_;
};

constexpr char kEsc = '\x1b';

std::string Csi(std::string_view body) { return std::string(1, kEsc) + "[" + std::string(body); }
std::string At(int row, int col) { return Csi(std::to_string(row) + ";" + std::to_string(col) + "H"); }
std::string Forward(int n) { return Csi(std::to_string(n) + "C"); }

// Colours as drawing programs write them: the reset and intensity first,
// then foreground and background, often only what changed.
class Pen {
 public:
  explicit Pen(Dice& dice) : dice_(dice) {}
  std::string Set(int fg, int bg, bool bright, bool blink = false) {
    std::string params;
    const bool reset = (bright_ && !bright) || (blink_ && !blink) || dice_.Chance(15);
    if (reset) {
      params = "0";
      fg_ = 7;
      bg_ = 0;
      bright_ = blink_ = false;
    }
    auto add = [&params](int n) {
      if (!params.empty()) params += ';';
      params += std::to_string(n);
    };
    if (bright && !bright_) add(1);
    if (blink && !blink_) add(5);
    if (fg != fg_ || reset) add(30 + fg);
    if (bg != bg_ || (reset && bg != 0)) add(40 + bg);
    fg_ = fg;
    bg_ = bg;
    bright_ = bright;
    blink_ = blink;
    return params.empty() ? std::string() : Csi(params + "m");
  }

 private:
  Dice& dice_;
  int fg_ = 7, bg_ = 0;
  bool bright_ = false, blink_ = false;
};

constexpr std::array<char, 8> kBlocks = {'\xDB', '\xDB', '\xDC', '\xDF', '\xDD', '\xDE', '\xB2', '\xB1'};
constexpr std::array<char, 3> kShades = {'\xB0', '\xB1', '\xB2'};
constexpr std::array<std::string_view, 10> kWords = {"Message", "Files", "Doors",  "Bulletins", "Chat",
                                                     "Newscan", "Who's", "Online", "Logoff",    "Sysop"};

// A row of a block logo: runs of blocks in a colour, gaps skipped or
// written as spaces, `width` columns in all.
std::string LogoRow(Dice& dice, Pen& pen, int width) {
  std::string row;
  int col = 0;
  while (col < width) {
    const int run = std::min(width - col, 1 + dice.Roll(6));
    if (dice.Chance(30)) {
      if (dice.Chance(50) && run > 1) {
        row += Forward(run);
      } else {
        row += pen.Set(7, 0, false);
        row += std::string(static_cast<std::size_t>(run), ' ');
      }
    } else {
      row += pen.Set(1 + dice.Roll(7), dice.Chance(25) ? dice.Roll(8) : 0, dice.Chance(50));
      for (int i = 0; i < run; ++i) row += dice.Chance(80) ? dice.Pick(kBlocks) : dice.Pick(kShades);
    }
    col += run;
  }
  return row;
}

// A framed menu placed with the cursor: double lines, items of a hotkey in
// one colour and a word in another.
std::string Menu(Dice& dice, Pen& pen, int top, int left, int rows, int width) {
  std::string out;
  const int frame = 1 + dice.Roll(7);
  out += At(top, left) + pen.Set(frame, 0, true) + "\xC9" + std::string(static_cast<std::size_t>(width - 2), '\xCD') +
         "\xBB";
  for (int r = 1; r <= rows; ++r) {
    out += At(top + r, left) + pen.Set(frame, 0, true) + "\xBA";
    std::string item = " " + pen.Set(7, 0, true) + "[" + pen.Set(3 + dice.Roll(4), 0, true) +
                       static_cast<char>('A' + dice.Roll(26)) + pen.Set(7, 0, true) + "] " +
                       pen.Set(dice.Roll(8), dice.Chance(20) ? 1 : 0, dice.Chance(50));
    int used = 5;
    while (used < width - 12) {
      const std::string_view w = dice.Pick(kWords);
      if (used + static_cast<int>(w.size()) + 1 > width - 3) break;
      item += std::string(w) + " ";
      used += static_cast<int>(w.size()) + 1;
    }
    out += item + pen.Set(7, 0, false) + Forward(width - 2 - used) + pen.Set(frame, 0, true) + "\xBA";
  }
  out += At(top + rows + 1, left) + pen.Set(frame, 0, true) + "\xC8" +
         std::string(static_cast<std::size_t>(width - 2), '\xCD') + "\xBC";
  return out;
}

// A row of text with a colour change every few characters, box lines and
// shades, ended as `end` says.
std::string TextRow(Dice& dice, Pen& pen, int width) {
  std::string row;
  int col = 0;
  while (col < width) {
    const int run = std::min(width - col, 2 + dice.Roll(7));
    row += pen.Set(dice.Roll(8), dice.Chance(15) ? dice.Roll(8) : 0, dice.Chance(40), dice.Chance(3));
    const int kind = dice.Roll(10);
    for (int i = 0; i < run; ++i) {
      if (kind < 2)
        row += '\xC4';
      else if (kind < 3)
        row += dice.Pick(kShades);
      else if (kind < 4)
        row += "\xB3\xDA\xBF\xC0\xD9\xC3\xB4\xC2\xC1\xC5"[dice.Roll(10)];
      else
        row += static_cast<char>(dice.Chance(15) ? ' ' : 'a' + dice.Roll(26));
    }
    col += run;
  }
  return row;
}

// How a row of art ends: CR LF after fewer than 80 columns, CR LF after
// exactly 80 (the wrap still to come on terminals that defer it), or
// nothing after 80 (the wrap is the line end).
enum class RowEnd { kShort, kFullCrLf, kFullWrap };

std::string EndedRow(Dice& dice, Pen& pen, bool logo) {
  const int pick = dice.Roll(10);
  const RowEnd end = pick < 5 ? RowEnd::kShort : pick < 8 ? RowEnd::kFullCrLf : RowEnd::kFullWrap;
  const int width = end == RowEnd::kShort ? 20 + dice.Roll(59) : 80;
  std::string row = logo ? LogoRow(dice, pen, width) : TextRow(dice, pen, width);
  if (end == RowEnd::kShort && dice.Chance(30)) row += Csi("K");  // the rest of the row in the background
  if (end != RowEnd::kFullWrap) row += "\r\n";
  return row;
}

}  // namespace

std::string Screen(std::uint32_t seed) {
  Dice dice(seed);
  Pen pen(dice);
  std::string out;
  if (dice.Chance(20)) out += Csi("?7h");
  out += Csi("0m") + Csi("2J");
  if (dice.Chance(70)) out += dice.Chance(50) ? Csi("H") : Csi("1;1H");
  const int kind = dice.Roll(4);
  if (kind == 0) {
    // A main menu: a logo, a framed menu beside a panel, a prompt saved and restored.
    for (int r = 0; r < 5 + dice.Roll(4); ++r) out += EndedRow(dice, pen, true);
    const int top = 10 + dice.Roll(3), left = 2 + dice.Roll(10);
    out += Menu(dice, pen, top, left, 6 + dice.Roll(4), 36 + dice.Roll(10));
    out += Menu(dice, pen, top, 50 + dice.Roll(5), 3 + dice.Roll(3), 26);
    out += At(24, 1) + Csi("s") + pen.Set(7, 1, true) + " Your choice: " + Csi("K") + Csi("u");
    out += pen.Set(3, 0, true) + At(23, 60) + "Time left: " + std::to_string(dice.Roll(90)) + Csi("u") + "?";
  } else if (kind == 1) {
    // A tall piece of art that scrolls: block rows in every kind of ending.
    for (int r = 0; r < 28 + dice.Roll(20); ++r) out += EndedRow(dice, pen, dice.Chance(70));
  } else if (kind == 2) {
    // A bulletin: text rows, their rests cleared, now and then a cursor
    // move back and up to patch what was written.
    for (int r = 0; r < 18 + dice.Roll(12); ++r) {
      out += EndedRow(dice, pen, false);
      if (dice.Chance(20))
        out += Csi(std::to_string(1 + dice.Roll(3)) + "A") + Forward(1 + dice.Roll(40)) + "*" + Csi("B");
      if (dice.Chance(10)) out += Csi(std::to_string(1 + dice.Roll(10)) + "D") + pen.Set(1, 0, true) + "!";
      if (dice.Chance(5)) out += Csi("255D");
    }
  } else {
    // Two frames: art, a clear, and art again over it, placed row by row.
    for (int frame = 0; frame < 2; ++frame) {
      for (int r = 1; r <= 22; r += 1 + dice.Roll(2))
        out += At(r, 1 + dice.Roll(10)) + LogoRow(dice, pen, 30 + dice.Roll(40));
      out += pen.Set(7, 0, false);
      if (frame == 0) out += Csi("2J") + Csi("H");
    }
    out += At(25, 1) + pen.Set(0, 7, false) + " Press any key " + pen.Set(7, 0, false);
  }
  out += Csi("0m");
  return out;
}

std::vector<std::string> Corpus(int count) {
  std::vector<std::string> screens;
  for (int i = 1; i <= count; ++i) screens.push_back(Screen(static_cast<std::uint32_t>(i)));
  return screens;
}

}  // namespace dudazir::bbs_art
