// The renderer's rules in each mirror mode, as probes: bytes in, the screen
// and the cursor out, one row per rule. Each row is fed whole, cut at every
// byte into two texts, and a byte per call; all three must leave the same
// model and the same parse state.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/screen/cell_model.h"
#include "kit/screen/renderer.h"
#include "support/screen_text.h"

using namespace std::string_literals;

namespace dudazir {

namespace {

// A \x escape takes in every hex digit after it, so ESC and the "A" of Esc("A") could not share
// one literal; joining them at run time keeps them apart.
std::string Esc(std::string_view rest) { return "\x1b" + std::string(rest); }

// What a probe leaves: the window's rows from the top ("|" between them,
// trailing blanks dropped, rows not given blank), the cursor (window
// position), and LocalAttr where the probe is about colours.
struct Outcome {
  // Text on row 5 alone reads "||||x": four empty rows above it and nothing for those below.
  std::string screen;
  // Both count from 1, and plain text leaves the cursor one past its end: "ab" from the start
  // gives 1, 3.
  int row, col;
  // -1 leaves the colour unchecked, since Check compares only values of 0 or more.
  int attr = -1;
};

struct Probe {
  const char* name;
  std::string bytes;
  Outcome part, bbs, xterm;
};

// The same outcome in every mode.
Probe All(const char* name, std::string bytes, const Outcome& o) { return {name, std::move(bytes), o, o, o}; }
// One outcome for the kit's rules, another for both terminals.
Probe PartElse(const char* name, std::string bytes, const Outcome& part, const Outcome& terminals) {
  return {name, std::move(bytes), part, terminals, terminals};
}

std::string ScreenText(const CellModel& m) {
  std::vector<std::string> rows;
  for (int r = m.WindowTop(); r <= m.WindowBottom(); ++r) {
    std::string row = RowText(m, r);
    // On an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased.
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string s;
  for (std::size_t i = 0; i < rows.size(); ++i) s += (i ? "|" : "") + rows[i];
  return s;
}

// The parse state travels with the model because a sequence cut between two calls can be finished
// only from what the first call left in it.
struct Rendered {
  CellModel model;
  RendererState state;
};

// The session's window, rows 1-24, with the status row below it.
Rendered Fresh(MirrorMode mode) {
  Rendered r;
  r.model.SetWindow(1, 1, 80, 24);
  // Text below the window acts as a tripwire: Check reads it back after each probe to show that no
  // clear or scroll went past row 24.
  r.model.PutColourText(1, 25, 15, 1, "status");
  SetMirrorMode(r.state, mode);
  return r;
}

void ExpectSame(const Rendered& got, const Rendered& want) {
  EXPECT_TRUE(got.model == want.model) << ScreenText(got.model);
  EXPECT_TRUE(got.state == want.state);
}

void Check(const Probe& p) {
  const std::pair<MirrorMode, const Outcome*> modes[] = {
      {MirrorMode::kPart, &p.part}, {MirrorMode::kBbs, &p.bbs}, {MirrorMode::kXterm, &p.xterm}};
  for (const auto& [mode, want] : modes) {
    SCOPED_TRACE(std::string(p.name) + ", " + std::string(MirrorName(mode)));
    Rendered whole = Fresh(mode);
    RenderInto(whole.model, whole.state, p.bytes);
    EXPECT_EQ(ScreenText(whole.model), want->screen);
    EXPECT_EQ(whole.model.WhereY(), want->row);
    EXPECT_EQ(whole.model.WhereX(), want->col);
    if (want->attr >= 0) {
      EXPECT_EQ(whole.model.LocalAttr, want->attr);
    }
    EXPECT_EQ(RowText(whole.model, 25, 1, 6), "status") << "the status row lies outside the window";
    // A probe must therefore end outside any sequence; one that stopped halfway would fail here.
    EXPECT_EQ(whole.state.AnsiState, AnsiText);

    // Both parts hold at least one byte: three bytes are cut after 1 and after 2, and a one-byte
    // probe skips this loop.
    for (std::size_t cut = 1; cut < p.bytes.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      Rendered split = Fresh(mode);
      RenderInto(split.model, split.state, std::string_view(p.bytes).substr(0, cut));
      RenderInto(split.model, split.state, std::string_view(p.bytes).substr(cut));
      // The whole rendering has already been held to the table, so comparing with it is enough,
      // and it also covers each cell's colour and the full parse state.
      ExpectSame(split, whole);
    }
    Rendered bytes = Fresh(mode);
    for (const char c : p.bytes) RenderCharInto(bytes.model, bytes.state, static_cast<std::uint8_t>(c));
    SCOPED_TRACE("a byte at a time");
    ExpectSame(bytes, whole);
  }
}

const std::string kAt80 = std::string(79, ' ') + "a";  // row text with "a" in column 80

// Every sequence is read whole in every mode, and what is not carried out
// leaves nothing.
TEST(MirrorModesTest, SequencesAreReadWhole) {
  // CR inside a sequence shows how the modes part. kPart and kBbs end the sequence at the CR and
  // show the leftover "5C". kXterm carries the CR out and reads on: the cursor goes to column 1,
  // the digits 2 and 5 join to 25, and X lands in column 26, leaving the cursor at 27. In the same
  // way kXterm skips a DEL, so 1;31 still gives 0x0C, and starts afresh at a second ESC. The s
  // suffix on the NUL probe keeps the bytes after the NUL in the string.
  const Probe probes[] = {
      All("a font selection", "a" + Esc("[0;40 D") + "b", {"ab", 1, 3}),
      All("an equals mode", Esc("[=5h") + "b", {"b", 1, 2}),
      All("ESC, an intermediate and a final", "a" + Esc("(B") + "b", {"ab", 1, 3}),
      All("ESC and one byte", "a" + Esc("x") + "b", {"ab", 1, 3}),
      All("sub-parameters", "a" + Esc("[38:5:1m") + "b", {"ab", 1, 3, 0x07}),
      All("a parameter after an intermediate", "a" + Esc("[1 2m") + "b", {"ab", 1, 3, 0x07}),
      All("an unknown final", "a" + Esc("[5n") + "b", {"ab", 1, 3}),
      All("a private mode", Esc("[?25l") + "Z", {"Z", 1, 2}),
      All("CAN cancels a sequence", "a" + Esc("[31\x18") + "mb", {"amb", 1, 4, 0x07}),
      All("NUL and BEL show nothing", "a\0\x07"s + "b", {"ab", 1, 3}),
      PartElse("a question mark is ignored by the kit's rules", Esc("[?5H") + "x", {"||||x", 5, 2}, {"x", 1, 2}),
      {"CR inside a sequence",
       "abc" + Esc("[2\r5C") + "X",
       {"abc5CX", 1, 7},
       {"abc5CX", 1, 7},
       {"abc" + std::string(22, ' ') + "X", 1, 27}},
      {"ESC inside a sequence", "abc" + Esc("[") + Esc("[2J"), {"abc[2J", 1, 7}, {"abc[2J", 1, 7}, {"", 1, 4}},
      {"ESC after ESC", "a" + Esc("") + Esc("A") + "b", {"aAb", 1, 4}, {"aAb", 1, 4}, {"ab", 1, 3}},
      {"DEL inside a sequence",
       "a" + Esc("[1\x7f;31m") + "b",
       {"a;31mb", 1, 7, 0x07},
       {"a;31mb", 1, 7, 0x07},
       {"ab", 1, 3, 0x0C}},
      {"controls nothing acts on", "\x01\x1a\x7f", {"\x01\x1a\x7f", 1, 4}, {"\x01\x1a\x7f", 1, 4}, {"\x7f", 1, 2}},
  };
  for (const Probe& p : probes) Check(p);
}

TEST(MirrorModesTest, WrapAndScroll) {
  // Wrapping at once puts the cursor on row 2 as soon as column 80 is filled, so CR LF moves on to
  // row 3. A deferred wrap is still owed when the CR comes, and b lands on row 2.
  const Outcome atOnce{kAt80 + "||b", 3, 2}, deferred{kAt80 + "|b", 2, 2};
  // An owed wrap explains most differences here. Z in the last cell of row 24 scrolls "top" away
  // at once, or leaves it standing with the cursor at column 80. A BS takes back the owed wrap, so
  // X replaces b in column 80. LF gives one result by two routes: wrapped at once, the cursor goes
  // from row 2 to row 3; deferred, it goes to row 2 still owing, and b then wraps to row 3. With
  // wrap off, the terminals write c and then d into column 80. In the region probe only rows 2 to
  // 4 scroll, so r2 is lost and r5 stays.
  const Probe probes[] = {
      {"column 80 then CR LF", Esc("[1;80H") + "a\r\nb", atOnce, atOnce, deferred},
      {"deferred after ESC[=4h", Esc("[=4h") + Esc("[1;80H") + "a\r\nb", atOnce, deferred, deferred},
      {"at once again after ESC[=4l", Esc("[=4h") + Esc("[=4l") + Esc("[1;80H") + "a\r\nb", atOnce, atOnce, deferred},
      PartElse("wrap off", Esc("[?7l") + Esc("[1;78H") + "abcd", {std::string(77, ' ') + "abc|d", 2, 2},
               {std::string(77, ' ') + "abd", 1, 80}),
      All("wrap on again", Esc("[?7l") + Esc("[?7h") + Esc("[1;78H") + "abcd", {std::string(77, ' ') + "abc|d", 2, 2}),
      {"the bottom row scrolls when the wrap comes",
       "top" + Esc("[24;80H") + "Z",
       {"||||||||||||||||||||||" + std::string(79, ' ') + "Z", 24, 1},
       {"||||||||||||||||||||||" + std::string(79, ' ') + "Z", 24, 1},
       {"top|||||||||||||||||||||||" + std::string(79, ' ') + "Z", 24, 80}},
      {"BS after the last column",
       Esc("[1;79H") + "ab\bX",
       {std::string(78, ' ') + "ab|X", 2, 2},
       {std::string(78, ' ') + "ab|X", 2, 2},
       {std::string(78, ' ') + "aX", 1, 80}},
      All("LF carries an owed wrap down", Esc("[1;80H") + "a\nb", {kAt80 + "||b", 3, 2}),
      All("LF keeps the column", "ab\ncd", {"ab|  cd", 2, 5}),
      All("LF on the bottom row scrolls", "top" + Esc("[24;5H") + "\ny", {"|||||||||||||||||||||||    y", 24, 6}),
      All("CUF stops at the last column", Esc("[1;70H") + Esc("[20C"), {"", 1, 80}),
      All("CUB stops at the first", Esc("[1;70H") + Esc("[255D"), {"", 1, 1}),
      PartElse("a scrolling region", "r1\r\nr2\r\nr3\r\nr4\r\nr5\r\nr6" + Esc("[2;4r") + Esc("[4;1H") + "\nX",
               {"r1|r2|r3|r4|X5|r6", 5, 2}, {"r1|r3|r4|X|r5|r6", 4, 2}),
  };
  for (const Probe& p : probes) Check(p);
}

TEST(MirrorModesTest, CursorMovesAndSaves) {
  // For a target outside the window, kPart drops the whole move while the terminals stop at the
  // edge: from row 20, five down would be row 25, so the cursor stays at 20 or goes to 24. Moving
  // up is held at row 1 in every mode. A restore with nothing saved goes home in kXterm alone,
  // which also saves the colour: red 0x04 comes back after green, where the others keep 0x02.
  const Probe probes[] = {
      PartElse("row 25 lies outside the window", Esc("[3;3H") + Esc("[25;1H") + "X", {"||  X", 3, 4},
               {"|||||||||||||||||||||||X", 24, 2}),
      PartElse("a far target", Esc("[3;3H") + Esc("[99;999H"), {"", 3, 3}, {"", 24, 80}),
      PartElse("down past the window", Esc("[20;5H") + Esc("[5B"), {"", 20, 5}, {"", 24, 5}),
      All("up stops at row 1", Esc("[5;5H") + Esc("[9A"), {"", 1, 5}),
      All("zeros read as ones", Esc("[5;5H") + Esc("[0;0f"), {"", 1, 1}),
      All("a third parameter is ignored", Esc("[3;4;5H"), {"", 3, 4}),
      All("save and restore", Esc("[5;10H") + Esc("[s") + Esc("[H") + Esc("[u"), {"", 5, 10}),
      {"restore before any save", Esc("[7;9H") + Esc("[u"), {"", 7, 9}, {"", 7, 9}, {"", 1, 1}},
      PartElse("ESC 7 and ESC 8", Esc("[5;10H") + Esc("7") + Esc("[H") + Esc("8"), {"", 1, 1}, {"", 5, 10}),
      {"a save keeps the colour",
       Esc("[31m") + Esc("[s") + Esc("[32m") + Esc("[u") + "X",
       {"X", 1, 2, 0x02},
       {"X", 1, 2, 0x02},
       {"X", 1, 2, 0x04}},
      PartElse("CHA", "abc" + Esc("[10G") + "X", {"abcX", 1, 5}, {"abc      X", 1, 11}),
      PartElse("CNL", Esc("[5;5H") + Esc("[2E") + "X", {"||||    X", 5, 6}, {"||||||X", 7, 2}),
      PartElse("CPL", Esc("[5;5H") + Esc("[3F") + "X", {"||||    X", 5, 6}, {"|X", 2, 2}),
  };
  for (const Probe& p : probes) Check(p);
}

TEST(MirrorModesTest, ClearsErasesAndEditing) {
  const std::string rows = "aaaa\r\nbbbb\r\ncccc";
  // kPart gives ESC[J and ESC[1J the effect of ESC[2J, cursor home included, and treats ESC[1K and
  // ESC[2K as ESC[K. Its TAB writes eight blanks: over "abcdefghij" it leaves only "ij", and from
  // column 77 four blanks fill the row and four more end at row 2, column 5. The terminals only
  // move the cursor. The X or Z after an edit shows where the row was changed: DCH takes out c and
  // d, then X covers e, giving "abXf". In kXterm a VT clears too, but the cursor goes down a row
  // and keeps column 7.
  const Probe probes[] = {
      {"ESC[2J", "abc" + Esc("[5;5H") + Esc("[2J"), {"", 1, 1}, {"", 1, 1}, {"", 5, 5}},
      PartElse("ESC[J", rows + Esc("[2;3H") + Esc("[J"), {"", 1, 1}, {"aaaa|bb", 2, 3}),
      PartElse("ESC[1J", rows + Esc("[2;3H") + Esc("[1J"), {"", 1, 1}, {"|   b|cccc", 2, 3}),
      All("ESC[K", "abcdefgh" + Esc("[1;4H") + Esc("[K"), {"abc", 1, 4}),
      PartElse("ESC[1K", "abcdefgh" + Esc("[1;4H") + Esc("[1K"), {"abc", 1, 4}, {"    efgh", 1, 4}),
      PartElse("ESC[2K", "abcdefgh" + Esc("[1;4H") + Esc("[2K"), {"abc", 1, 4}, {"", 1, 4}),
      PartElse("ICH", "abcdef" + Esc("[1;3H") + Esc("[2@") + "X", {"abXdef", 1, 4}, {"abX cdef", 1, 4}),
      PartElse("DCH", "abcdef" + Esc("[1;3H") + Esc("[2P") + "X", {"abXdef", 1, 4}, {"abXf", 1, 4}),
      PartElse("ECH", "abcdef" + Esc("[1;3H") + Esc("[2X") + "Z", {"abZdef", 1, 4}, {"abZ ef", 1, 4}),
      PartElse("IL", "r1\r\nr2\r\nr3" + Esc("[2;1H") + Esc("[L"), {"r1|r2|r3", 2, 1}, {"r1||r2|r3", 2, 1}),
      PartElse("DL", "r1\r\nr2\r\nr3" + Esc("[2;1H") + Esc("[M"), {"r1|r2|r3", 2, 1}, {"r1|r3", 2, 1}),
      PartElse("TAB", "abcdefghij\r\t", {"        ij", 1, 9}, {"abcdefghij", 1, 9}),
      PartElse("TAB at the right edge", Esc("[1;77H") + "\t", {"", 2, 5}, {"", 1, 80}),
      {"FF",
       Esc("[44m") + "hello" + Esc("[5;5H") + "\f",
       {"hello", 1, 1, 0x07},
       {"", 1, 1, 0x17},
       {"hello", 6, 5, 0x17}},
      // Over a model of its own the kit's clear has no pipeline to go
      // through: what its bytes would do is done at once.
      {"VT",
       Esc("[1;33;44m") + "before\vafter",
       {"after", 1, 6, 0x07},
       {"after", 1, 6, 0x07},
       {"|      after", 2, 12, 0x07}},
  };
  for (const Probe& p : probes) Check(p);
}

TEST(MirrorModesTest, GraphicRenditions) {
  // The low four bits hold the foreground, with 0x08 as its intensity, and the high four the
  // background: 1 gives 0x0F, 33 makes it 0x0E and 44 makes it 0x1E. SGR 7 exchanges the two
  // colours; kPart loses the intensity on the way (0x61), the terminals keep it (0x69). kXterm
  // remembers the reverse, so a later 31 colours what is now the background, 0x40, and SGR 27 can
  // undo it. Outside kXterm, 38;5;1 is read as three renditions: 38 does nothing, 5 adds 0x80 and
  // 1 adds 0x08, hence 0x8F.
  const Probe probes[] = {
      All("bright yellow on blue", Esc("[1;33;44m"), {"", 1, 1, 0x1E}),
      All("an empty SGR resets", Esc("[1;33;44m") + Esc("[m"), {"", 1, 1, 0x07}),
      All("backgrounds 43 and 47", Esc("[43m"), {"", 1, 1, 0x67}),
      All("a foreground keeps the intensity", Esc("[1m") + Esc("[37m"), {"", 1, 1, 0x0F}),
      {"SGR 7 on bright yellow on blue",
       Esc("[1;33;44m") + Esc("[7m"),
       {"", 1, 1, 0x61},
       {"", 1, 1, 0x69},
       {"", 1, 1, 0x69}},
      {"a colour after SGR 7", Esc("[7m") + Esc("[31m"), {"", 1, 1, 0x74}, {"", 1, 1, 0x74}, {"", 1, 1, 0x40}},
      {"SGR 27", Esc("[7m") + Esc("[27m"), {"", 1, 1, 0x70}, {"", 1, 1, 0x70}, {"", 1, 1, 0x07}},
      {"SGR 22", Esc("[1;31m") + Esc("[22m"), {"", 1, 1, 0x0C}, {"", 1, 1, 0x0C}, {"", 1, 1, 0x04}},
      {"bright foregrounds", Esc("[91m"), {"", 1, 1, 0x07}, {"", 1, 1, 0x07}, {"", 1, 1, 0x0C}},
      {"default colours", Esc("[31;44m") + Esc("[39;49m"), {"", 1, 1, 0x14}, {"", 1, 1, 0x14}, {"", 1, 1, 0x07}},
      {"an indexed colour", Esc("[38;5;1m"), {"", 1, 1, 0x8F}, {"", 1, 1, 0x8F}, {"", 1, 1, 0x04}},
  };
  for (const Probe& p : probes) Check(p);
}

// What DUDAZIR_MIRROR=auto makes of a terminal's name and its attributes.
TEST(MirrorModesTest, TerminalNamesAndAttributesPickAMode) {
  struct Case {
    const char* name;
    std::optional<MirrorMode> mode;
  };
  // Case does not matter, but the extent of the match does: "vt102-am" may carry a suffix after a
  // dash while "vt100x" may not, and "linux" and "ansi" lose their mode once a suffix follows. A
  // name that fits no rule gives nullopt, not a default mode.
  const Case cases[] = {
      {"xterm", MirrorMode::kXterm},
      {"XTERM-256COLOR", MirrorMode::kXterm},
      {"screen.xterm", MirrorMode::kXterm},
      {"tmux-256color", MirrorMode::kXterm},
      {"PuTTY", MirrorMode::kXterm},
      {"linux", MirrorMode::kXterm},
      {"vt100", MirrorMode::kXterm},
      {"VT220", MirrorMode::kXterm},
      {"vt102-am", MirrorMode::kXterm},
      {"vt320", std::nullopt},
      {"vt1", std::nullopt},
      {"vt100x", std::nullopt},
      {"linux-console", std::nullopt},
      {"ansi-bbs", MirrorMode::kBbs},
      {"SyncTERM", MirrorMode::kBbs},
      {"cterm", MirrorMode::kBbs},
      {"ANSI", MirrorMode::kBbs},
      {"pcansi", MirrorMode::kBbs},
      {"ansi-256color", std::nullopt},
      {"dumb", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MirrorForTerminalType(c.name), c.mode);
  }
  EXPECT_TRUE(IsBbsTerminalAttributes("=67;84;101;114;109;1;322"));
  EXPECT_TRUE(IsBbsTerminalAttributes("=67;84;101;114;109"));
  // The numbers are compared whole: 1090 begins with the digits of 109 but is another number. The
  // leading "=" is needed as well.
  EXPECT_FALSE(IsBbsTerminalAttributes("=67;84;101;114;1090"));
  EXPECT_FALSE(IsBbsTerminalAttributes("?1;2"));
  EXPECT_FALSE(IsBbsTerminalAttributes("67;84;101;114;109;1"));
  // Each mode's printed name must read back as that mode.
  for (const MirrorMode m : {MirrorMode::kPart, MirrorMode::kBbs, MirrorMode::kXterm})
    EXPECT_EQ(MirrorFromName(MirrorName(m)), m);
  EXPECT_EQ(MirrorFromName("Xterm"), MirrorMode::kXterm);
  // "auto" asks for detection and is no mode itself, so it gives nullopt just as an unknown name
  // would.
  EXPECT_EQ(MirrorFromName("auto"), std::nullopt);
}

}  // namespace

}  // namespace dudazir
