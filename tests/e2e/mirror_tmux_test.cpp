// The mirror against a terminal of the xterm family: every screen of a
// corpus of BBS art (tests/art) is drawn by tmux in an 80 x 25 pane, fed as
// a UTF-8 caller gets it, and by the renderer over an 80 x 25 model in each
// mirror mode; the cells are compared one by one. tmux's cells are taken as
// it draws them on a terminal (a second tmux is its client), not from its
// own capture, which leaves out the blanks an erase made and so their
// colours. The xterm mode must agree on all but a thousandth of them; the
// shares of the other modes are shown beside it.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "art/bbs_art.h"
#include "kit/screen/cell_model.h"
#include "kit/screen/renderer.h"
#include "platform/cp437.h"
#include "platform/utf8.h"
#include "support/e2e_harness.h"

namespace dudazir {

namespace {

constexpr int kScreens = 154;

// ANSI colour index to PC colour number, and back.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A cell as a PC text screen shows it: the glyph, and the colours of the
// glyph and of the cell (blink with the glyph). tmux's cells are brought to
// the same form: its default colours are light grey on black, bold is the
// bright foreground, and a reversed cell shows its background colour in the
// glyph (bright if bold) and its foreground colour behind it, which is how
// the renderer keeps a reverse in a PC attribute.
struct Shown {
  std::string glyph;
  int fg = 7, bg = 0;
  bool blink = false;
  bool Blank() const { return glyph == " " || glyph == "\u00a0"; }
  // Blank cells show no glyph colour, and no blink.
  bool SameAs(const Shown& o) const {
    if (glyph != o.glyph || bg != o.bg) return false;
    return Blank() || (fg == o.fg && blink == o.blink);
  }
};

Shown FromModel(const Cell& c) {
  Shown s;
  AppendUtf8(s.glyph, c.ch == 0 ? U' ' : Cp437ToUnicode(c.ch));
  s.fg = c.attr & 0x0F;
  s.bg = (c.attr >> 4) & 0x07;
  s.blink = (c.attr & 0x80) != 0;
  return s;
}

int PcOf(int ansi) { return ansi < 8 ? kAnsiToPc[ansi] : kAnsiToPc[ansi - 8] + 8; }

Shown FromTmux(const e2e::ConsoleCell& c) {
  Shown s;
  s.glyph = c.glyph.empty() ? " " : c.glyph;
  int fg = c.fg < 0 ? 7 : c.fg > 15 ? -1 : PcOf(c.fg);
  const int bg = c.bg < 0 ? 0 : c.bg > 15 ? -1 : PcOf(c.bg) & 7;
  if (fg >= 0 && c.bold) fg |= 8;
  if (c.reverse && fg >= 0 && bg >= 0) {
    s.fg = bg | (fg & 8);
    s.bg = fg & 7;
  } else {
    s.fg = fg;
    s.bg = bg;
  }
  s.blink = c.blink;
  return s;
}

std::string Describe(const Shown& s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "'%s' fg %d bg %d%s", s.glyph.c_str(), s.fg, s.bg, s.blink ? " blink" : "");
  return buf;
}

struct Tally {
  long equal = 0, cells = 0, cursors = 0;
  std::map<std::string, long> classes;  // kind of difference -> cells
  std::vector<std::string> examples;
};

std::string ClassOf(const Shown& want, const Shown& got) {
  if (want.glyph != got.glyph) return want.Blank() || got.Blank() ? "a glyph against a blank" : "another glyph";
  if (want.bg != got.bg) return want.Blank() ? "a blank's background" : "the background";
  return "the glyph's colour or blink";
}

// Writes all of `bytes` to the pane's terminal.
void WriteAll(int fd, const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n > 0)
      at += static_cast<std::size_t>(n);
    else if (n < 0 && errno != EINTR && errno != EAGAIN)
      FAIL() << "write to the pane failed";
  }
}

TEST(MirrorTmuxTest, TheXtermMirrorDrawsTheCellsTmuxDraws) {
  if (!e2e::Installed("/usr/bin/tmux")) GTEST_SKIP() << "tmux is not installed";
  const e2e::TmuxConsole pane;
  // The pane's terminal, as the caller's program would write it: raw, so
  // that nothing of the bytes is changed on the way (no CR before LF).
  const int fd = ::open(pane.Tty().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios t{};
  ASSERT_EQ(::tcgetattr(fd, &t), 0);
  ::cfmakeraw(&t);
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
  // What tmux draws on a terminal: a second tmux, its client.
  const e2e::TmuxConsole shown(pane.ClientCommand());

  const std::pair<MirrorMode, const char*> modes[] = {
      {MirrorMode::kXterm, "xterm"}, {MirrorMode::kBbs, "bbs"}, {MirrorMode::kPart, "part"}};
  std::map<MirrorMode, Tally> tallies;
  const std::vector<std::string> corpus = bbs_art::Corpus(kScreens);
  for (int i = 0; i < kScreens; ++i) {
    const std::string& screen = corpus[static_cast<std::size_t>(i)];
    // A fresh terminal (RIS), the screen as a UTF-8 caller gets it (every
    // byte 0x7F-0xFF as its glyph, the controls as they are), and a title
    // that tells when tmux has taken all of it.
    const std::string title = "screen-" + std::to_string(i);
    std::string bytes =
        "\x1b"
        "c";
    AppendCp437AsUtf8(bytes, screen);
    bytes += "\x1b]2;" + title + "\x07";
    WriteAll(fd, bytes);
    const auto start = std::chrono::steady_clock::now();
    while (pane.Display("#{pane_title}") != title) {
      ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "tmux never drew screen " << i;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The client has drawn the screen once its terminal took the title and
    // two looks at it agree.
    while (shown.Display("#{pane_title}") != title) {
      ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "no client drew screen " << i;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto tmux = shown.Cells();
    for (auto again = tmux;; tmux = again) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      again = shown.Cells();
      if (again == tmux) break;
      ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10))
          << "the client never settled on " << i;
    }
    const std::string cursor = pane.Display("#{cursor_x},#{cursor_y}");

    for (const auto& [mode, name] : modes) {
      CellModel model;  // the caller's window: all 25 rows
      RendererState state;
      SetMirrorMode(state, mode);
      RenderInto(model, state, screen);
      Tally& tally = tallies[mode];
      for (int r = 0; r < CellModel::kRows; ++r)
        for (int c = 0; c < CellModel::kCols; ++c) {
          const Shown want = FromTmux(tmux[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
          const Shown got = FromModel(model.CellAt(r + 1, c + 1));
          ++tally.cells;
          if (want.SameAs(got)) {
            ++tally.equal;
            continue;
          }
          const std::string kind = ClassOf(want, got);
          ++tally.classes[kind];
          if (tally.examples.size() < 8)
            tally.examples.push_back("screen " + std::to_string(i + 1) + " row " + std::to_string(r + 1) + " col " +
                                     std::to_string(c + 1) + ": tmux " + Describe(want) + ", mirror " + Describe(got));
        }
      // tmux counts a wrap still owed as the column past the last.
      const int col = model.CursorCol() - 1 + (model.WrapPending() ? 1 : 0);
      if (cursor == std::to_string(col) + "," + std::to_string(model.CursorRow() - 1)) ++tally.cursors;
    }
  }
  ::close(fd);

  std::printf("mirror against tmux, %d screens of %zu cells:\n", kScreens, static_cast<std::size_t>(2000));
  for (const auto& [mode, name] : modes) {
    const Tally& t = tallies[mode];
    std::printf("  %-6s %8ld of %8ld cells equal (%.4f%%), cursor equal on %ld screens\n", name, t.equal, t.cells,
                100.0 * static_cast<double>(t.equal) / static_cast<double>(t.cells), t.cursors);
    for (const auto& [what, n] : t.classes) std::printf("         %8ld differ in %s\n", n, what.c_str());
    if (mode == MirrorMode::kXterm)
      for (const auto& e : t.examples) std::printf("         %s\n", e.c_str());
  }
  const Tally& xterm = tallies[MirrorMode::kXterm];
  EXPECT_GE(static_cast<double>(xterm.equal), 0.999 * static_cast<double>(xterm.cells));
  EXPECT_EQ(xterm.cursors, kScreens);
}

}  // namespace

}  // namespace dudazir
