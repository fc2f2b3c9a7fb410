// The pure codecs of the caller's line: UTF-8 both ways and telnet's
// negotiation answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/telnet.h"
#include "platform/utf8.h"

namespace dudazir {

namespace {

// Feeds the bytes one at a time to a fresh decoder, so no half sequence carries over from another
// case. Take gives a negative number while a character is incomplete or when it is dropped, and
// those add nothing.
std::string Decode(const std::string& bytes) {
  Utf8ToCp437 d;
  std::string out;
  for (char c : bytes) {
    const int b = d.Take(static_cast<std::uint8_t>(c));
    if (b >= 0) out += static_cast<char>(b);
  }
  return out;
}

TEST(Utf8Test, DecodesWhatCodePage437CanShowAndDropsTheRest) {
  struct Case {
    const char* name;
    std::string in, out;
  };
  // Most dropped sequences are followed by a letter that must survive, which shows that the
  // decoder finds its place again. In "cut by a lead byte" E2 is given up and C3 A9 still decodes
  // to 0x82. Notes and smileys are dropped because their code page bytes are controls: the note is
  // 0x0D and would act as Enter. The literals are split because an "a" right after \xAF would be
  // read as another hex digit.
  const Case cases[] = {
      {"ASCII and controls", "a\r\x1b\x7f", "a\r\x1b\x7f"},
      {"two-byte", "\xC3\xA9", "\x82"},
      {"three-byte", "\xE2\x94\x82\xE2\x96\x88", "\xB3\xDB"},
      {"no code page 437 byte",
       "\xE2\x82\xAC"
       "x",
       "x"},
      {"four-byte, none in code page 437",
       "\xF0\x9F\x98\x80"
       "y",
       "y"},
      {"overlong slash",
       "\xC0\xAF"
       "a",
       "a"},
      {"overlong three-byte",
       "\xE0\x80\xAF"
       "a",
       "a"},
      {"overlong four-byte",
       "\xF0\x80\x80\xAF"
       "a",
       "a"},
      {"surrogate",
       "\xED\xA0\x80"
       "a",
       "a"},
      {"past U+10FFFF",
       "\xF4\x90\x80\x80"
       "a",
       "a"},
      {"0xFE and 0xFF",
       "\xFE\xFF"
       "a",
       "a"},
      {"stray continuation",
       "\x80\xBF"
       "a",
       "a"},
      {"cut by ASCII",
       "\xE2\x94"
       "a",
       "a"},
      {"cut by a lead byte", "\xE2\xC3\xA9", "\x82"},
      {"picture of a control byte",
       "\xE2\x99\xAA"
       "\xE2\x98\xBA"
       "a",
       "a"},  // note, smiley
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.in), c.out);
  }
}

TEST(Utf8Test, EncodesEveryHighByteAndLeavesControlsAlone) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string enc;
  AppendCp437AsUtf8(enc, all);
  // Below 0x7F every byte is itself; from 0x7F on, its glyph, which decodes
  // back to the byte (the round trip a caller's echo makes).
  EXPECT_EQ(enc.substr(0, 0x7F), all.substr(0, 0x7F));
  Utf8ToCp437 d;
  std::string back;
  // The first 127 bytes encode to themselves, so the encoding of 0x7F starts at offset 0x7F. The
  // same decoder takes all the rest in one run.
  for (char c : enc.substr(0x7F)) {
    const int b = d.Take(static_cast<std::uint8_t>(c));
    if (b >= 0) back += static_cast<char>(b);
  }
  EXPECT_EQ(back, all.substr(0x80));  // 0x7F's house is a picture of a control byte
  // The house takes three bytes in UTF-8, hence the length of 3.
  EXPECT_EQ(enc.substr(0x7F, 3), "\u2302");
  std::string box;
  AppendCp437AsUtf8(box, "\xC9\xCD\xBB");
  EXPECT_EQ(box, "\u2554\u2550\u2557");
}

TEST(TelnetTest, AnswersEachRequestOnceAndRefusesTheUnknownOnce) {
  struct Case {
    const char* name;
    // Raw telnet bytes: 255 starts a command, 251 is WILL, 252 WONT, 253 DO and 254 DONT, each
    // followed by the option number. A new filter counts option 1 as offered by itself and options
    // 3 and 31 as requested, so consent to these is no news and gets no reply. Only a change of
    // state or a first refusal is answered: DO 1, DONT 1, DONT 1 yields a single WONT 1.
    std::vector<int> in;
    std::vector<int> replies;
  };
  const Case cases[] = {
      {"agreeing to the offer needs no answer", {255, 253, 1, 255, 251, 3, 255, 251, 31}, {}},
      {"unknown option, twice", {255, 251, 24, 255, 251, 24}, {255, 254, 24}},
      {"unknown request, twice", {255, 253, 39, 255, 253, 39}, {255, 252, 39}},
      {"turning off what was on", {255, 253, 1, 255, 254, 1, 255, 254, 1}, {255, 252, 1}},
      {"asked again after a refusal", {255, 254, 1, 255, 253, 1}, {255, 251, 1}},
      {"refused request, then offered", {255, 252, 31, 255, 251, 31}, {255, 253, 31}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetFilter f;
    // Negotiation never reaches the door as keys, so each of these bytes must give -1.
    for (int b : c.in) EXPECT_EQ(f.Take(static_cast<std::uint8_t>(b)), -1);
    std::vector<int> got;
    // Through an unsigned byte, because a plain char may be signed and 255 would then come out as
    // -1.
    for (char r : f.Replies()) got.push_back(static_cast<std::uint8_t>(r));
    EXPECT_EQ(got, c.replies);
  }
}

// TERMINAL-TYPE: asked once, the first name read, nothing more asked.
TEST(TelnetTest, TerminalTypeIsAskedOnceAndOnlyTheFirstNameKept) {
  struct Case {
    const char* name;
    std::vector<int> in;
    std::vector<int> replies;  // after the DO the asking puts first
    std::string type;
    bool settled;
  };
  // The subnegotiation that asks for the name: option 24 with 1 for SEND, between 255 250 and 255
  // 240.
  const std::vector<int> send = {255, 250, 24, 1, 255, 240};
  // Builds the caller's answer, where 0 stands for IS. None of the names holds a byte 255, which
  // would have to be doubled.
  auto is = [](std::string name) {
    std::vector<int> v = {255, 250, 24, 0};
    for (char c : name) v.push_back(static_cast<std::uint8_t>(c));
    v.push_back(255);
    v.push_back(240);
    return v;
  };
  auto cat = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The name counts only after the filter has sent its request, which waits for the caller's WILL
  // 24. In the last case the escape, the tab and 0x80 are removed, leaving the 5 characters a[2Jb,
  // so 35 of the 50 letters fill up the 40.
  const Case cases[] = {
      {"not answered yet", {}, {}, "", false},
      {"agreed: the first name is asked for", {255, 251, 24}, send, "", false},
      {"named", cat({255, 251, 24}, is("XTERM")), send, "XTERM", true},
      {"agreed twice, asked once", cat(cat({255, 251, 24, 255, 251, 24}, is("ansi")), is("vt100")), send, "ansi", true},
      {"refused", {255, 252, 24}, {}, "", true},
      {"a name never asked for is not taken", cat(is("xterm"), {255, 251, 24}), send, "", false},
      {"printable ASCII only, at most 40", cat({255, 251, 24}, is("a\x1b[2J\tb\x80" + std::string(50, 'c'))), send,
       "a[2Jb" + std::string(35, 'c'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetFilter f;
    f.AskTerminalType();
    f.AskTerminalType();  // once only
    std::vector<int> got;
    for (char r : f.Replies()) got.push_back(static_cast<std::uint8_t>(r));
    EXPECT_EQ(got, (std::vector<int>{255, 253, 24}));
    // Replies gives the filter's own buffer, which keeps growing until it is cleared. Without this
    // the DO would show up again in the comparison below.
    f.Replies().clear();
    for (int b : c.in) EXPECT_EQ(f.Take(static_cast<std::uint8_t>(b)), -1);
    got.clear();
    for (char r : f.Replies()) got.push_back(static_cast<std::uint8_t>(r));
    EXPECT_EQ(got, c.replies);
    EXPECT_EQ(f.TerminalType(), c.type);
    EXPECT_EQ(f.TerminalTypeSettled(), c.settled);
  }
  TelnetFilter quiet;  // never asked: nothing to wait for, and the option refused as any unknown one
  EXPECT_TRUE(quiet.TerminalTypeSettled());
  for (int b : {255, 251, 24}) quiet.Take(static_cast<std::uint8_t>(b));
  EXPECT_EQ(quiet.Replies(), std::string("\xFF\xFE\x18"));
}

TEST(TelnetTest, AnUnendedSubnegotiationDoesNotSwallowTheKeysAfterIt) {
  TelnetFilter f;
  std::string data;
  // The subnegotiation is broken off by 255 253 where 255 240 should end it. The filter has to
  // leave it there, or it would take the two letters for part of the name.
  for (int b : {255, 250, 24, 1, 255, 253, 1, int{'o'}, int{'k'}}) {
    const int d = f.Take(static_cast<std::uint8_t>(b));
    if (d >= 0) data += static_cast<char>(d);
  }
  EXPECT_EQ(data, "ok");
  std::string out;
  const std::uint8_t bytes[] = {'a', 255, 255, 'b'};
  AppendTelnetData(out, bytes);
  // A data byte 255 is sent doubled so that it is not taken for a command: the two in the input
  // become four.
  EXPECT_EQ(out, std::string("a\xFF\xFF\xFF\xFF"
                             "b"));
}

}  // namespace

}  // namespace dudazir
