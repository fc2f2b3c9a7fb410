#include "kit/door/format.h"

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>

#include "kit/door/door_fixture.h"

namespace dudazir {

namespace {

using FormatDetail::ArgKind;
using FormatDetail::Check;

// A format text that does not fit its arguments is found while the door is
// compiled: these are the checks EmitFormat's format text goes through.
constexpr ArgKind kOneWhole[] = {ArgKind::kSigned};
constexpr ArgKind kTextAndWhole[] = {ArgKind::kText, ArgKind::kSigned};
constexpr ArgKind kOneFraction[] = {ArgKind::kFloat};
static_assert(Check("{} minutes", kOneWhole).what == nullptr);
static_assert(Check("{:>+#08x}", kOneWhole).what == nullptr);
static_assert(Check("{1:.3} {0}", kTextAndWhole).what == nullptr);
static_assert(Check("{{}} {}", kOneWhole).what == nullptr);
static_assert(Check("{} {}", kOneWhole).what != nullptr, "more fields than arguments");
static_assert(Check("{1}", kOneWhole).what != nullptr, "a number past the arguments");
static_assert(Check("{0} {}", kTextAndWhole).what != nullptr, "numbered and unnumbered mixed");
static_assert(Check("{:s}", kOneWhole).what != nullptr, "text form for a number");
static_assert(Check("{:d}", kTextAndWhole).what != nullptr, "number form for a text");
static_assert(Check("{:x}", kOneFraction).what != nullptr, "whole-number form for a fraction");
static_assert(Check("{:300}", kOneWhole).what != nullptr, "a width past 255");
static_assert(Check("{:.}", kOneWhole).what != nullptr, "a precision without digits");
static_assert(Check("{", kOneWhole).what != nullptr, "a field not closed");
static_assert(Check("{:>5", kOneWhole).what != nullptr, "a form not closed");
static_assert(Check("a } b", kOneWhole).what != nullptr, "a lone closing brace");

// A format text longer than an output piece, with a colour code where a
// piece would be cut.
constexpr auto kLongFormat = [] {
  std::array<char, 200> a{};
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = 'a';
  const char code[] = "@X1F{}";
  for (std::size_t i = 0; i < 6; ++i) a[167 + i] = code[i];
  return a;
}();
constexpr std::string_view kLongFormatText(kLongFormat.data(), kLongFormat.size());

class EmitFormatTest : public DoorTest {};

TEST_F(EmitFormatTest, FieldsTakeTheirArgumentsInTheirForms) {
  const std::string longText(300, 'z');
  const ShortString shortString("kit text");
  struct Case {
    const char* name;
    std::function<void()> emit;
    std::string sent;
  };
  const Case cases[] = {
      {"texts and numbers", [] { EmitFormat("{} has {} minutes", "Ada", 42); }, "Ada has 42 minutes"},
      {"numbered fields", [] { EmitFormat("{1} {0} {1}", "a", "b"); }, "b a b"},
      {"braces", [] { EmitFormat("{{{}}}", 7); }, "{7}"},
      {"no fields", [] { EmitFormat("just text"); }, "just text"},
      {"widths and alignment",
       [] { EmitFormat("[{:>5}][{:<5}][{:^6}][{:*^7}][{:5}][{:4}]", 42, "ab", "ab", "mid", 1, "x"); },
       "[   42][ab   ][  ab  ][**mid**][    1][x   ]"},
      {"an odd share goes after", [] { EmitFormat("[{:^4}]", "x"); }, "[ x  ]"},
      {"a text past its width is not cut", [] { EmitFormat("[{:3}]", "abcdef"); }, "[abcdef]"},
      {"precision cuts a text", [] { EmitFormat("[{:.3}][{:>5.2}]", "abcdef", "xyz"); }, "[abc][   xy]"},
      {"whole numbers", [] { EmitFormat("{:+d} {:#x} {:X} {:#o} {:b} {:#b} {: d}", 7, 255, 255, 8, 5, 2, 3); },
       "+7 0xff FF 010 101 0b10  3"},
      {"zeros after the sign", [] { EmitFormat("{:05} {:+06} {:#06x} {:<05}", -42, 7, 255, 1); },
       "-0042 +00007 0x00ff 1    "},
      {"as a character", [] { EmitFormat("{:c}{:c}", 72, 105u); }, "Hi"},
      {"extremes", [] { EmitFormat("{} {} {}", INT64_MIN, UINT64_MAX, static_cast<std::int8_t>(-5)); },
       "-9223372036854775808 18446744073709551615 -5"},
      {"fractions", [] { EmitFormat("{:.2f} {} {:e} {:g} {:.3} {:E}", 3.14159, 0.5, 1500.0, 0.0001, 2.0 / 3, 12.5); },
       "3.14 0.5 1.500000e+03 0.0001 0.667 1.250000E+01"},
      {"fraction signs and zeros", [] { EmitFormat("{:+.1f} {:08.2f} {}", 2.25, -1.5, -0.0); }, "+2.2 -0001.50 -0"},
      {"true, false and a character", [] { EmitFormat("{} {} {} {:d} {:>3}", true, false, 'x', 'A', 'c'); },
       "true false x 65   c"},
      {"every kind of text", [&] { EmitFormat("{}|{}|{}", std::string("std"), shortString, std::string_view("view")); },
       "std|kit text|view"},
      {"no text at all", [] { EmitFormat("[{}]", static_cast<const char*>(nullptr)); }, "[]"},
      {"a result past 255 is sent whole", [&] { EmitFormat("<{}>", longText); }, "<" + longText + ">"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line.sent.clear();
    line.writeSizes.clear();
    c.emit();
    EXPECT_EQ(line.sent, c.sent);
    for (std::size_t n : line.writeSizes) EXPECT_LE(n, 255u);
  }
}

// The format's own text is the door's: its colour codes and @-codes act.
// An argument is what somebody typed: nothing in it acts, and nothing in it
// can finish or start a code with the format's text around it.
TEST_F(EmitFormatTest, TheFormatsCodesActAndNoArgumentsCodeDoes) {
  LoadRecords("John Smith");
  struct Case {
    const char* name;
    std::function<void()> emit;
    std::string shown;  // row 1 of the caller's screen, trimmed
  };
  const Case cases[] = {
      {"the format's session code", [] { EmitFormat("Hi @USERFIRST@, {}", "welcome"); }, "Hi John, welcome"},
      {"an argument's session code", [] { EmitFormat("Hi {}", "@USERNAME@"); }, "Hi @USERNAME@"},
      {"an argument's colour code", [] { EmitFormat("{}!", "@X1Fblue"); }, "@X1Fblue!"},
      {"a code the format opens", [] { EmitFormat("@{}@", "USERNAME"); }, "@USERNAME@"},
      {"a code an argument opens", [] { EmitFormat("{}X1F", "@"); }, "@X1F"},
      {"a code left open before a field", [] { EmitFormat("@NAME{}@", "U"); }, "@NAMEU@"},
      {"a code left open two fields before", [] { EmitFormat("@NAME{}{}@", "", "30"); }, "@NAME30@"},
      {"a whole colour code before a field", [] { EmitFormat("@X07{}@NAME@", "x"); }, "xJohn Smith"},
      {"a terminal sequence in an argument", [] { EmitFormat("{}", "\x1b[2Jgone"); }, "^[[2Jgone"},
      {"a fill of @", [] { EmitFormat("{:@>4}X1F", "1"); }, "@@@1X1F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    LoadRecords("John Smith");
    c.emit();
    std::string row = RowText(CallerScreen(), 1);
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(row, c.shown);
    EXPECT_EQ(LocalScreen.CellAt(1, 1).attr, 0x07) << "no colour came from an argument";
  }
  // The door's code before an argument may fill a whole text: the argument
  // is not cut for it.
  Restart();
  LoadRecords("John Smith");
  EmitFormat("@NAME250@{}", "shown whole");
  EXPECT_EQ(line.sent, "John Smith" + std::string(240, ' ') + "shown whole");
  // Colour codes alone cannot fill a text: a line of them and its arguments
  // goes as one piece, one write to the caller.
  Restart();
  EmitFormat("@X0E{}@X07 has {} minutes", "Ada", 42);
  EXPECT_EQ(line.writeSizes.size(), 1u);
  // The format's colour code changes the colours, an argument shown beside it.
  Restart();
  LoadRecords("John Smith");
  EmitFormat("@X1E{}", "@X4F");
  const CellModel caller = CallerScreen();
  EXPECT_EQ(RowText(caller, 1, 1, 4), "@X4F");
  EXPECT_EQ(caller.CellAt(1, 1).attr, 0x1E);
  // The hang-up code stays a text in an argument, beside a session code of the format.
  EmitFormat("@HANDLE@ {}", "@MOXCLIK@");
  EXPECT_NE(line.sent.find("Johnny"), std::string::npos);
  EXPECT_NE(line.sent.find("@MOXCLIK@"), std::string::npos);
}

TEST_F(EmitFormatTest, AFormatLongerThanAPieceKeepsItsCodesWhole) {
  line.sent.clear();
  EmitFormat(kLongFormatText, "@X2E");
  EXPECT_EQ(line.sent.find("@X1F"), std::string::npos) << "the format's code, cut by a piece, was not translated";
  const std::size_t esc = line.sent.find('\x1b');
  ASSERT_NE(esc, std::string::npos);
  EXPECT_EQ(line.sent.substr(0, esc), std::string(167, 'a'));
  EXPECT_NE(line.sent.find("@X2E"), std::string::npos) << "the argument shown as it stands";
  EXPECT_EQ(line.sent.substr(line.sent.size() - 27), std::string(27, 'a'));
}

}  // namespace

}  // namespace dudazir
