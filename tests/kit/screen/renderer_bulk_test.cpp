// The renderer takes runs of plain characters and whole sequences in bulk.
// Whatever a text holds and wherever it is cut, the cells, the cursor, the
// window and the parse state must come out exactly as the state machine
// leaves them a byte at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kit/door/kit_init.h"
#include "kit/drivers/local_screen.h"
#include "kit/output/emit_text.h"
#include "kit/screen/cell_model.h"
#include "kit/screen/renderer.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "support/kit_fixture.h"

namespace dudazir {

using namespace std::string_literals;

namespace {

std::string Esc(std::string_view rest) { return "\x1b" + std::string(rest); }

// Where a case starts: the window, the cursor (which a direct write may have
// put outside the window), the attribute, and bytes already rendered.
struct Start {
  // The defaults are the session's window, rows 1 to 24 of the full width, in light grey on black.
  MirrorMode mode = MirrorMode::kPart;
  int left = 1, top = 1, right = 80, bottom = 24;
  // Only the column is tested for 0, so a row given without a column has no effect.
  int cursorCol = 0, cursorRow = 0;  // 0: where SetWindow leaves it
  std::uint8_t attr = 0x07;
  // These bytes may stop inside a sequence, so that the text under test begins with one already
  // open.
  std::string before;
};

Start Cursor(int col, int row) {
  Start s;
  s.cursorCol = col;
  s.cursorRow = row;
  return s;
}
// Without col and row the cursor stays where SetWindow puts it; with them it may lie outside the
// window.
Start Window(int left, int top, int right, int bottom, int col = 0, int row = 0) {
  Start s = Cursor(col, row);
  s.left = left;
  s.top = top;
  s.right = right;
  s.bottom = bottom;
  return s;
}
Start WithAttr(std::uint8_t attr) {
  Start s;
  s.attr = attr;
  return s;
}
Start After(std::string before) {
  Start s;
  s.before = std::move(before);
  return s;
}

struct Rendered {
  CellModel model;
  RendererState state;
};

// The order matters: SetWindow moves the cursor, so the case's own position comes after it, and
// the mode must be set before the earlier bytes are read.
Rendered Prepared(const Start& s) {
  Rendered r;
  r.model.SetWindow(s.left, s.top, s.right, s.bottom);
  if (s.cursorCol > 0) r.model.SetCursor(s.cursorCol, s.cursorRow);
  r.model.LocalAttr = s.attr;
  SetMirrorMode(r.state, s.mode);
  // These go a byte at a time for both sides of a comparison, so a fault in the bulk path cannot
  // creep into the common starting point.
  for (char c : s.before) RenderCharInto(r.model, r.state, static_cast<std::uint8_t>(c));
  return r;
}

// The reference: every byte through the state machine alone.
Rendered ByteAtATime(const Start& s, std::string_view bytes) {
  Rendered r = Prepared(s);
  for (char c : bytes) RenderCharInto(r.model, r.state, static_cast<std::uint8_t>(c));
  return r;
}

// The bulk paths, the text given in pieces cut at `cuts` (sorted offsets).
Rendered InPieces(const Start& s, std::string_view bytes, const std::vector<std::size_t>& cuts) {
  // Cuts are offsets into the whole text and must rise: {3, 7} over ten bytes gives pieces of 3, 4
  // and 3. An empty list gives the text in one call.
  Rendered r = Prepared(s);
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    RenderInto(r.model, r.state, bytes.substr(from, cut - from));
    from = cut;
  }
  // The rest after the last cut, or the whole text when there was none.
  RenderInto(r.model, r.state, bytes.substr(from));
  return r;
}

void ExpectSame(const Rendered& got, const Rendered& want) {
  EXPECT_TRUE(got.model == want.model) << "cells, cursor, window or attribute differ";
  // The model comparison above covers these too, but prints only that something differs; the
  // separate checks print the values.
  EXPECT_EQ(got.model.CursorCol(), want.model.CursorCol());
  EXPECT_EQ(got.model.CursorRow(), want.model.CursorRow());
  EXPECT_EQ(got.model.LocalAttr, want.model.LocalAttr);
  EXPECT_EQ(got.state.AnsiState, want.state.AnsiState);
  EXPECT_EQ(got.state.AnsiParams, want.state.AnsiParams);
  EXPECT_TRUE(got.state == want.state);
}

// Whole, cut at every offset, and a byte per call.
void CheckAllWays(const Start& s, std::string_view bytes) {
  const Rendered want = ByteAtATime(s, bytes);
  {
    // The block ends this trace before the cuts begin.
    SCOPED_TRACE("whole");
    ExpectSame(InPieces(s, bytes, {}), want);
  }
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    ExpectSame(InPieces(s, bytes, {cut}), want);
  }
  // Cutting at each offset from 1 gives pieces of one byte. This is not the reference over again:
  // the bytes enter through RenderInto, which must cope with runs of length one.
  std::vector<std::size_t> every;
  for (std::size_t at = 1; at < bytes.size(); ++at) every.push_back(at);
  SCOPED_TRACE("a byte per call");
  ExpectSame(InPieces(s, bytes, every), want);
}

// The case's bytes may hold NULs and stray high bytes, hence a string and not a C string.
struct BulkCase {
  const char* name;
  Start start;
  std::string bytes;
};

std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(RendererBulkTest, CraftedTextsMatchTheByteAtATimePath) {
  const std::string letters = Repeat("abcdefghij", 9);  // 90: more than a row
  // Several cases sit on a limit. From column 71, ten characters fill column 80 exactly. 251 zeros
  // and "1;32" make 255 parameter characters, while 252 make 256, so the final 2 is lost.
  // 4294967297 is one more than 32 bits can count and would pass for 1 if it wrapped. Other cases
  // start the cursor outside the window or stop inside a sequence. Among the glyphs, the literal
  // is broken before b and c because a \x escape would take them in as hex digits.
  const BulkCase cases[] = {
      {"a run that ends exactly at the right edge", Cursor(71, 3), "0123456789"},
      {"a run that wraps onto the next row", Cursor(75, 3), "0123456789"},
      {"a run over several rows that scrolls the window", Cursor(1, 23), Repeat(letters, 3)},
      {"a narrow window", Window(10, 5, 19, 8), letters + "\r\n" + letters},
      {"a one-cell window", Window(40, 12, 40, 12), "xyz\x1b[2Cw"},
      {"cursor right of the window", Window(1, 1, 40, 24, 60, 5), "abcdef"},
      {"cursor left of the window", Window(20, 1, 40, 24, 5, 5), letters},
      {"cursor below the window, on the status row", Cursor(70, 25), letters},
      {"cursor above the window", Window(1, 10, 80, 20, 1, 2), letters + "\n\n"},
      {"controls shown as glyphs inside a run", Start(),
       "a\x01\x02\x03\x04\x05\x06"
       "b\x0e\x0f\x1f\x7f\xff"
       "c"},
      {"controls acted on between runs", Cursor(78, 24), "ab\tc\bd\re\nf\x07g\0h\fi"s},
      {"colour sequences between runs", Start(),
       Esc("[1;33;44mYellow") + Esc("[0;36mcyan") + Esc("[7mrev") + Esc("[m.")},
      {"every final the renderer knows", Cursor(10, 10),
       Esc("[3A") + "u" + Esc("[2B") + "d" + Esc("[5C") + "r" + Esc("[4D") + "l" + Esc("[5;7H") + "p" + Esc("[;9f") +
           "q" + Esc("[s") + Esc("[1;1H") + Esc("[u") + "v" + Esc("[K") + Esc("[2J") + "j"},
      {"cursor moves aimed outside the window", Window(5, 5, 60, 20),
       Esc("[99;999H") + "a" + Esc("[30B") + "b" + Esc("[0;0H") + "c" + Esc("[u") + "d"},
      {"finals the renderer drops", Start(), Esc("[5h") + "a" + Esc("[2;3L") + "b" + Esc("[1 q") + "c"},
      {"private modes", Start(), Esc("[?25l") + "a" + Esc("[?7h") + "b" + Esc("[1?;3?m") + "c"},
      {"a control inside a sequence ends it", Start(),
       Esc("[1;3\r4m") + "x" + Esc("[2\nJ") + "y" + Esc("[3\x1b[1m") + "z"},
      {"ESC then something else", Start(), Esc("x") + "a" + Esc("\x1b[1m") + "b" + Esc("7") + "c"},
      {"ESC at the end of the text", Start(), "abc\x1b"},
      {"ESC [ at the end of the text", Start(), "abc\x1b["},
      {"parameters at the end of the text", Start(), "abc\x1b[1;3"},
      {"255 parameter characters", Start(), Esc("[" + std::string(251, '0') + "1;32m") + "g"},
      {"256 parameter characters, the last one lost", Start(), Esc("[" + std::string(252, '0') + "1;32m") + "g"},
      {"many more than 255", Start(), Esc("[" + Repeat("1;31;", 80) + "44m") + "g"},
      {"a huge count saturates", Start(), Esc("[99999999999999999999C") + "x" + Esc("[4294967297A") + "y"},
      {"empty and absent parameters", Start(), Esc("[;;1;;m") + "a" + Esc("[;5H") + "b" + Esc("[1;m") + "c"},
      {"a sequence already open", After(Esc("[1;3")), "3;44mX" + Esc("[0m") + "Y"},
      {"an escape already seen", After("\x1b"), "[1;31mR"},
      {"a vertical tab clears the model of its own", WithAttr(0x1E), "before\vafter" + Esc("[1;31m") + "\v!"},
      {"sequences read whole", Start(),
       "a" + Esc("[0;40 D") + "b" + Esc("[=4h") + "c" + Esc("(B") + "d" + Esc("[38:5:1m") + "e" + Esc("[1 2m") + "f"},
      {"the editing sequences", Cursor(10, 10),
       "abcdef" + Esc("[3G") + Esc("[2@") + "x" + Esc("[P") + Esc("[2X") + Esc("[2E") + "y" + Esc("[F") + Esc("[2L") +
           "z" + Esc("[M") + Esc("[3;9r") + "\n\n" + Esc("[9;1H") + "\n\n!" + Esc("[r") + Esc("7") + Esc("[H") +
           Esc("8")},
      {"wrap modes at the edge", Cursor(78, 24),
       "abcd" + Esc("[?7l") + Esc("[1;78H") + "efgh" + Esc("[?7h") + Esc("[=4h") + "ijkl\r\n" + Esc("[=4l") +
           Esc("[2;79H") + "mn\bo\np"},
      {"controls and escapes inside sequences", Start(),
       Esc("[2\r5C") + "a" + Esc("[1\x7f;31m") + "b" + Esc("[3\x18") + "c" + Esc("\x1b[4m") + Esc("\r7") +
           Esc("[1\v2J") + "d"},
      {"erases with their parameters", Cursor(40, 12),
       std::string(200, 'x') + Esc("[0J") + Esc("[1J") + Esc("[2J") + Esc("[1K") + Esc("[2K") + Esc("[3J") + "e"},
      {"renditions of the xterm family", Start(),
       Esc("[7;31m") + "a" + Esc("[27;91m") + "b" + Esc("[22;25;39;49m") + "c" + Esc("[38;5;12;48;5;3m") + "d" +
           Esc("[38;2;1;2;3m") + "e" + Esc("[s") + Esc("[0m") + Esc("[u") + "f"},
  };
  for (const MirrorMode mode : {MirrorMode::kPart, MirrorMode::kBbs, MirrorMode::kXterm}) {
    SCOPED_TRACE(MirrorName(mode));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      Start s = c.start;
      // The case is copied because the table is shared by all three modes.
      s.mode = mode;
      CheckAllWays(s, c.bytes);
    }
  }
}

// Colour sequences of every length of parameters a renderer might read in
// words, each given twice (the second time it is known), with and without a
// reverse, whose colours are exchanged rather than set.
TEST(RendererBulkTest, RenditionsOfEveryParameterLengthMatchTheByteAtATimePath) {
  // The list mixes lengths with awkward forms: leading zeros, empty parameters, a number too large
  // for 32 bits, and 38;5 colours, whose arguments look like renditions of their own.
  const char* const kParams[] = {"",
                                 "0",
                                 "1",
                                 "7",
                                 ";",
                                 "30",
                                 "1;33",
                                 "0;1;33;44",
                                 "0;5;34;47",
                                 "1;7;31",
                                 "007;044",
                                 ";;1;;",
                                 "1;33;44;5;0",
                                 "31;41;32;42;33",
                                 "0;1;5;30;40;37",
                                 "38;5;12;48;5;3",
                                 "99999999999;31",
                                 "1;2;3;4;5;6;30;40",
                                 "0;1;33;44;0;1;36;45;7"};
  for (const MirrorMode mode : {MirrorMode::kPart, MirrorMode::kBbs, MirrorMode::kXterm}) {
    SCOPED_TRACE(MirrorName(mode));
    for (const char* params : kParams) {
      SCOPED_TRACE(params);
      const std::string seq = Esc("[" + std::string(params) + "m");
      // 0x5A differs from the default 0x07 in both halves, so a colour that is reset and one that
      // is left alone can be told apart.
      Start s = WithAttr(0x5A);
      s.mode = mode;
      // The third use comes after a reverse, so a result remembered from the first two must not be
      // applied blindly. The e and the twenty f's then give a plain run of 21 in the final colour.
      CheckAllWays(s, seq + "ab" + seq + "cd" + Esc("[7m") + seq + "e" + std::string(20, 'f'));
    }
  }
}

// Runs of every length up to a few more than sixteen at every column of the
// last rows of the screen and of the window, where a run written many cells
// at a time meets the screen's end and the rows' ends.
TEST(RendererBulkTest, RunsAtTheScreensEndMatchTheByteAtATimePath) {
  const std::string letters = Repeat("abcdefghijklmnopqrstuvwxyz", 2);
  // With the window ending at row 24 the rows are 23, 24 and 25, the last of them outside it; with
  // 25 they are 24 and 25, where the screen itself ends.
  for (const int bottom : {24, 25}) {
    for (int row = bottom - 1; row <= 25; ++row) {
      for (int col = 60; col <= 80; ++col) {
        // n takes 1, 4, 7 and so on to 19, which falls on both sides of sixteen and includes it.
        for (std::size_t n = 1; n <= 20; n += 3) {
          SCOPED_TRACE("window to row " + std::to_string(bottom) + ", a run of " + std::to_string(n) + " at " +
                       std::to_string(row) + ":" + std::to_string(col));
          Start s = Window(1, 1, 80, bottom, col, row);
          // Two runs of n in different colours, then sixteen more characters: at n = 19 from
          // column 80 the text crosses a row end and can scroll the window.
          const std::string bytes = letters.substr(0, n) + Esc("[1;31m") + letters.substr(n, n) + std::string(16, 'z');
          const Rendered want = ByteAtATime(s, bytes);
          ExpectSame(InPieces(s, bytes, {}), want);
          // This cut falls just before the ESC, so the first run ends with its call.
          ExpectSame(InPieces(s, bytes, {n}), want);
          // There are 735 starting points here, so the first failure stops the test before the log
          // fills with repeats.
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

// Bytes weighted towards what changes state, so that sequences, their
// parameters and the controls meet the plain runs at every kind of boundary.
std::string RandomText(std::mt19937& rng, std::size_t length) {
  // Not all of these end a sequence: a space or "(" leaves it open, and whatever is drawn next
  // becomes part of it.
  static const std::string kFinals = "ABCDHfJKmsuhlnLM?= GEFP@Xr:<>(";
  // The length is given because the first byte is NUL, at which a plain C string would end.
  static const std::string kControls = std::string("\x00\x01\x07\x08\x09\x0a\x0b\x0c\x0d\x18\x1b\x7f\xff", 13);
  std::string out;
  std::uniform_int_distribution<int> kind(0, 99), any(0, 255), digit(0, 9), small(0, 20);
  while (out.size() < length) {
    // Out of 100 draws, about 40 give letters, 25 a sequence, 15 a control, 5 any byte, 3 an
    // overlong sequence and 12 a digit with a semicolon.
    const int k = kind(rng);
    if (k < 40) {
      // A run has 1 to 81 letters, so the longest is more than a full row.
      const int n = 1 + small(rng) * 4;
      for (int i = 0; i < n; ++i) out += static_cast<char>('a' + (any(rng) % 26));
    } else if (k < 65) {
      out += "\x1b[";
      if (digit(rng) == 0) out += "?=>"[static_cast<std::size_t>(any(rng)) % 3];
      const int params = small(rng) % 4;
      for (int p = 0; p < params; ++p) {
        if (p) out += ';';
        // About one parameter in five is left empty, as in "1;;4".
        if (digit(rng) < 8) out += std::to_string(any(rng) % 50);
      }
      out += kFinals[static_cast<std::size_t>(any(rng)) % kFinals.size()];
    } else if (k < 80) {
      out += kControls[static_cast<std::size_t>(any(rng)) % kControls.size()];
    } else if (k < 85) {
      out += static_cast<char>(any(rng));
    } else if (k < 88) {
      // 200 to 455 parameter characters, so both sides of the 255 limit are met.
      out += "\x1b[" + std::string(static_cast<std::size_t>(200 + any(rng)), '1') + "m";
    } else {
      // Plain text by itself, but parameters when a sequence is still open.
      out += static_cast<char>('0' + digit(rng));
      out += ';';
    }
  }
  // The last piece may overshoot and is cut off, so a text can end inside a sequence.
  out.resize(length);
  return out;
}

TEST(RendererBulkTest, RandomTextsMatchTheByteAtATimePath) {
  // The fixed seed lets a failing round be run again with the same standard library.
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> col(1, 80), row(1, 25), byte(0, 255), len(1, 600), coin(0, 3);
  for (int round = 0; round < 600; ++round) {
    Start s;
    // The values 0, 1 and 2 take turns, 200 rounds each.
    s.mode = static_cast<MirrorMode>(round % 3);
    s.left = col(rng);
    // The remainder keeps the right edge between left and 80: from left 70 it is 70 to 80, and
    // from left 80 it can only be 80. The bottom is held to row 25 in the same way.
    s.right = s.left + (col(rng) - 1) % (81 - s.left);
    s.top = row(rng);
    s.bottom = s.top + (row(rng) - 1) % (26 - s.top);
    // In about one round in four the cursor is placed anywhere on the screen, whether or not the
    // window covers it.
    if (coin(rng) == 0) {
      s.cursorCol = col(rng);
      s.cursorRow = row(rng);
    }
    s.attr = static_cast<std::uint8_t>(byte(rng));
    if (coin(rng) == 0) s.before = RandomText(rng, static_cast<std::size_t>(1 + byte(rng) % 8));
    const std::string bytes = RandomText(rng, static_cast<std::size_t>(len(rng)));
    SCOPED_TRACE("round " + std::to_string(round));

    const Rendered want = ByteAtATime(s, bytes);
    ExpectSame(InPieces(s, bytes, {}), want);
    // Cut at a handful of random places, as the kit's texts of 255 cut a file.
    std::vector<std::size_t> cuts;
    // The first cut is at 1 to 40 and each step adds 1 to 97, so the offsets rise as InPieces
    // requires and no piece is empty.
    for (std::size_t at = 1 + static_cast<std::size_t>(byte(rng)) % 40; at < bytes.size();
         at += 1 + static_cast<std::size_t>(byte(rng)) % 97)
      cuts.push_back(at);
    ExpectSame(InPieces(s, bytes, cuts), want);
    if (::testing::Test::HasFailure()) return;  // one failing round says enough
  }
}

// Over the local screen a VT goes through the pipeline and re-enters the
// renderer: the bulk path must leave both screens as the byte-at-a-time one.
class RendererBulkPipelineTest : public KitTest {};

TEST_F(RendererBulkPipelineTest, VerticalTabThroughThePipelineMatches) {
  const std::string bytes = Esc("[1;33;44m") + "before\vafter" + Esc("[5;10H") + "x\v" + Esc("[1;3") + "1mend";
  // The line must be open before any byte is rendered, or the clears would have nowhere to send
  // what is checked below.
  OpenRemoteLine();
  SetLocalWindow(1, 1, 80, 24);
  for (char c : bytes) RenderChar(static_cast<std::uint8_t>(c));
  // Copies, since ResetKitState is called before the second pass.
  const CellModel wantScreen = LocalScreen;
  const RendererState wantState = Sys.Renderer;
  const std::string wantSent = line.sent;
  // Two VTs, each sending a colour reset and a clear. Without this check the last comparison could
  // pass on two empty strings, with the pipeline not reached at all.
  ASSERT_EQ(wantSent, Esc("[0m") + Esc("[2J") + Esc("[0m") + Esc("[2J"));

  ResetKitState();
  // What the first pass sent is dropped, so the final comparison sees the second pass alone.
  line.sent.clear();
  OpenRemoteLine();
  SetLocalWindow(1, 1, 80, 24);
  // The whole text goes in with one call, so each VT re-enters the renderer while this call is
  // still partway through its bytes and must pick up the changed cursor, colour and parse state.
  RenderLocal(bytes);
  EXPECT_TRUE(LocalScreen == wantScreen);
  EXPECT_TRUE(Sys.Renderer == wantState);
  EXPECT_EQ(line.sent, wantSent);
}

}  // namespace

}  // namespace dudazir
