/*
 * Drives a KeyDecoder with raw terminal bytes and checks the key codes that come out. Bytes go in
 * through Feed with a time in milliseconds, and Next, asked with a later time, gives one code per
 * call or a negative value when it has none to give yet. The tests pass these times in themselves,
 * so the escape wait is checked without sleeping. Whole input, input split byte by byte and
 * unfinished input are covered, then the Alt letter table.
 */
#include "platform/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dudazir {

namespace {

// Feeds all bytes at once, then reads keys well after any escape wait.
std::vector<int> Decode(std::string_view bytes) {
  KeyDecoder d;
  d.Feed(bytes, 1000);
  std::vector<int> keys;
  // Asking a full wait after the feed settles a trailing ESC too, so nothing may be pending once
  // the loop ends.
  for (int k; (k = d.Next(1000 + KeyDecoder::kEscapeWaitMs)) >= 0;) keys.push_back(k);
  EXPECT_FALSE(d.Pending());
  return keys;
}

struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};

TEST(KeyDecoderTest, TerminalSequencesGiveKitCodes) {
  // Codes above 255 are 256 plus a scan code: F1 is 256 + 59 = 315. Some literals are cut after
  // \x1b because a following hex digit, such as the c of Alt-C, would be read as part of the
  // escape.
  const KeyCase cases[] = {
      {"letters and digits", "aZ9", {'a', 'Z', '9'}},
      {"enter, tab, ctrl-o", "\r\t\x0f", {13, 9, 15}},
      {"backspace as DEL", "\x7f", {8}},
      {"backspace as BS", "\x08", {8}},
      {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {315, 316, 317, 318}},
      {"xterm F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {319, 320, 321, 322, 323, 324}},
      {"rxvt F1-F4", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {315, 316, 317, 318}},
      {"linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {315, 316, 317, 318, 319}},
      {"xterm alt-F1..F4", "\x1b[1;3P\x1b[1;3Q\x1b[1;3R\x1b[1;3S", {360, 361, 362, 363}},
      {"xterm alt-F5, alt-F10", "\x1b[15;3~\x1b[21;3~", {364, 369}},
      {"escape-prefixed alt-F1, alt-F10", "\x1b\x1bOP\x1b\x1b[21~", {360, 369}},
      {"shift-F1 and ctrl-F10", "\x1b[1;2P\x1b[21;5~", {340, 359}},
      {"F11 F12", "\x1b[23~\x1b[24~", {389, 390}},
      {"arrows CSI and SS3", "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOD", {328, 336, 333, 331, 328, 331}},
      {"modified arrow keeps the arrow", "\x1b[1;5C", {333}},
      {"home end xterm", "\x1b[H\x1b[F\x1bOH\x1bOF", {327, 335, 327, 335}},
      {"home end vt", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {327, 335, 327, 335}},
      {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {338, 339, 329, 337}},
      {"shift-tab", "\x1b[Z", {271}},
      {"hot-key alt letters",
       "\x1b"
       "c\x1bz\x1b"
       "e\x1bj\x1bg\x1bw\x1bl\x1bh\x1br\x1bu\x1bs",
       {302, 300, 274, 292, 290, 273, 294, 291, 275, 278, 287}},
      {"alt with capitals",
       "\x1b"
       "C\x1bH",
       {302, 291}},
      {"alt digits",
       "\x1b"
       "1\x1b"
       "0",
       {376, 385}},
      {"esc then punctuation", "\x1b,", {27, ','}},
      {"double esc", "\x1b\x1b", {27, 27}},
      {"unknown sequences vanish", "\x1b[200~x\x1b[?1;2c\x1b[I", {'x'}},
      {"broken sequence keeps the breaking byte", "\x1b[1\x01", {1}},
      {"utf-8 to code page 437", "\xc3\xa9\xe2\x94\x80\xc3\x9f", {0x82, 0xC4, 0xE1}},
      {"characters with no code page 437 byte vanish",
       "\xe2\x82\xac"
       "a\xf0\x9f\x98\x80",
       {'a'}},
      {"stray continuation bytes vanish",
       "\x80\xbf"
       "b",
       {'b'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes), c.keys);
  }
}

TEST(KeyDecoderTest, SequencesSplitAcrossReadsStayWhole) {
  const std::string seqs[] = {"\x1b[21;3~", "\x1bOP", "\x1b[[C", "\x1b\x1b[15~", "\xe2\x94\x80", "\x1bh"};
  for (const auto& seq : seqs) {
    SCOPED_TRACE(testing::PrintToString(seq));
    const std::vector<int> whole = Decode(seq);
    KeyDecoder d;
    long t = 0;
    std::vector<int> split;
    for (char b : seq) {
      d.Feed(std::string_view(&b, 1), t);
      t += 5;  // well inside the escape wait
      // Asking after every byte catches a prefix given out too early, such as 27 for the ESC of
      // ESC h before the h arrives.
      for (int k; (k = d.Next(t)) >= 0;) split.push_back(k);
    }
    for (int k; (k = d.Next(t + KeyDecoder::kEscapeWaitMs)) >= 0;) split.push_back(k);
    EXPECT_EQ(split, whole);
    // Without this, both ways of feeding could agree on the same wrong split into several keys.
    EXPECT_EQ(whole.size(), 1u);
  }
}

TEST(KeyDecoderTest, LoneEscapeWaitsBrieflyThenIsEscape) {
  KeyDecoder d;
  d.Feed("\x1b", 100);
  EXPECT_FALSE(d.Ready(100));
  EXPECT_FALSE(d.Ready(100 + KeyDecoder::kEscapeWaitMs - 1));
  EXPECT_EQ(d.Next(100 + KeyDecoder::kEscapeWaitMs), 27);
  EXPECT_FALSE(d.Pending());
  // A letter coming after the wait is a letter, not Alt.
  d.Feed("\x1b", 500);
  // The ESC is 100 ms old here, so this holds only while kEscapeWaitMs is at most 100.
  EXPECT_EQ(d.Next(600), 27);
  d.Feed("h", 601);
  EXPECT_EQ(d.Next(601), 'h');
  // An unfinished sequence is given up whole after the wait.
  d.Feed("\x1b[1;3", 1000);
  EXPECT_EQ(d.Next(1000 + KeyDecoder::kEscapeWaitMs), 27);
  std::vector<int> rest;
  // The same time serves for the rest: with the ESC gone, the bytes behind it are plain
  // characters.
  for (int k; (k = d.Next(1000 + KeyDecoder::kEscapeWaitMs)) >= 0;) rest.push_back(k);
  EXPECT_EQ(rest, (std::vector<int>{'[', '1', ';', '3'}));
}

TEST(KeyDecoderTest, EveryAltLetterHasItsScanCode) {
  const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  const int firstScan[] = {0x10, 0x1E, 0x2C};
  for (int r = 0; r < 3; ++r)
    for (int i = 0; rows[r][i]; ++i) {
      SCOPED_TRACE(std::string(1, rows[r][i]));
      // Letters along a row have consecutive scan codes: h is at index 5 of the second row, so 256
      // + 30 + 5 = 291.
      EXPECT_EQ(AltKeyCode(rows[r][i]), 256 + firstScan[r] + i);
    }
  EXPECT_EQ(AltKeyCode('!'), -1);
}

}  // namespace

}  // namespace dudazir
