#include "kit/door/prompts.h"

#include <string>
#include <vector>

#include <dudazir/colours.h>
#include <dudazir/key_codes.h>
#include "kit/door/door_fixture.h"
#include "kit/output/emit_text.h"

namespace dudazir {

namespace {

// The caller's keys as his terminal sends them.
const std::string kLeft = "\x1b[D", kRight = "\x1b[C", kHome = "\x1b[H", kEnd = "\x1b[K", kDelete = "\x1b[3~";

class PromptsTest : public DoorTest {
 protected:
  // The field's cells on row 5 from column 10, as the caller sees them and
  // as the sysop's copy holds them (they must agree).
  std::string FieldCells(int width) {
    const std::string caller = RowText(CallerScreen(), 5, 10, 9 + width);
    EXPECT_EQ(caller, RowText(LocalScreen, 5, 10, 9 + width)) << "the two screens differ";
    return caller;
  }
};

TEST_F(PromptsTest, KeysEditTheFieldTextAndCursor) {
  using Keys = std::vector<std::string>;
  struct Case {
    const char* name;
    const char* value;  // EditField's value; InputLine for ""
    Keys keys;          // then Enter
    std::string text;
    std::string cells;  // the 10 cells of the field afterwards
    int cursor;         // characters left of the cursor when Enter came
  };
  const Case cases[] = {
      {"typing", "", {"a", "b", "c"}, "abc", "abc.......", 3},
      {"backspace", "", {"a", "b", "c", "\b"}, "ab", "ab........", 2},
      {"the delete byte at the end takes the one before", "", {"a", "b", "c", "\x7f"}, "ab", "ab........", 2},
      {"delete in the middle takes the one under the cursor",
       "",
       {"a", "b", "c", kLeft, kLeft, kDelete},
       "ac",
       "ac........",
       1},
      {"delete at the start", "", {"a", "b", kHome, kDelete}, "b", "b.........", 0},
      {"home, then typing goes in front", "", {"b", "c", kHome, "a"}, "abc", "abc.......", 1},
      {"left and right", "", {"a", "c", kLeft, "b", kRight, "d"}, "abcd", "abcd......", 4},
      {"left stops at the start", "", {"b", kLeft, kLeft, kLeft, "a"}, "ab", "ab........", 1},
      {"right stops at the end", "", {"a", kRight, kRight, "b"}, "ab", "ab........", 2},
      {"end after home", "", {"a", "b", kHome, kEnd}, "ab", "ab........", 2},
      {"backspace at the start does nothing", "", {"a", "b", kHome, "\b"}, "ab", "ab........", 0},
      {"a full field takes no more", "", {"abcdefghij", "k", "l"}, "abcdefghij", "abcdefghij", 10},
      {"a full field still deletes", "", {"abcdefghij", kHome, kDelete, "z"}, "zbcdefghij", "zbcdefghij", 1},
      {"control characters are passed over", "", {"a", "\t", "b", "\x01"}, "ab", "ab........", 2},
      {"an @-code typed is shown as typed", "", {"@X1F@NAME@"}, "@X1F@NAME@", "@X1F@NAME@", 10},
      {"the value to edit, the cursor after it", "Ada", {}, "Ada", "Ada.......", 3},
      {"typing after the value", "Ada", {"!"}, "Ada!", "Ada!......", 4},
      {"editing inside the value", "Ada", {kLeft, kLeft, "\b", "x"}, "xda", "xda.......", 1},
      {"a value longer than the field is cut", "abcdefghijklmn", {}, "abcdefghij", "abcdefghij", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    LoadRecords();
    GotoRowCol(5, 10);
    SetColour(PcColour::kBlack, PcColour::kLightGrey, 0);
    Keys keys = c.keys;
    keys.push_back("\r");
    Script(keys);
    InputField field;
    field.width = 10;
    field.fill = '.';
    field.foreground = PcColour::kWhite;
    field.background = PcColour::kBlue;
    const InputResult got = *c.value ? EditField(c.value, field) : InputLine(field);
    EXPECT_EQ(got.text.str(), c.text);
    EXPECT_FALSE(got.cancelled);
    EXPECT_EQ(FieldCells(10), c.cells);
    EXPECT_EQ(cursorAtLastKey, 10 + c.cursor) << "where the cursor stood when Enter came";
    for (int col = 10; col < 20; ++col) EXPECT_EQ(LocalScreen.CellAt(5, col).attr, 0x1F) << "column " << col;
    // At the end the cursor is after the text, the colours as before the field.
    EXPECT_EQ(LocalScreen.CursorRow(), 5);
    EXPECT_EQ(LocalScreen.CursorCol(), 10 + static_cast<int>(c.text.size()));
    EXPECT_EQ(Output.CurrentFg, PcColour::kLightGrey);
    EXPECT_EQ(Output.CurrentBg, PcColour::kBlack);
  }
}

TEST_F(PromptsTest, EscapeOrAGoneCallerCancelsWithTheValueKept) {
  InputField field;
  field.width = 10;
  field.fill = '.';
  {
    SCOPED_TRACE("Esc");
    GotoRowCol(5, 10);
    line.Type("xyz\x1b");
    const InputResult got = EditField("keep", field);
    EXPECT_TRUE(got.cancelled);
    EXPECT_EQ(got.text, "keep");
    EXPECT_EQ(FieldCells(10), "keep......") << "the field shows the value again";
  }
  {
    SCOPED_TRACE("the caller gone");
    Restart();
    TestState().input.HaltOnCarrierLoss = false;  // the door goes on after the caller, and learns he is gone
    GotoRowCol(5, 10);
    line.Type("typed");
    const InputResult got = EditField("keep", field);
    EXPECT_TRUE(got.cancelled);
    EXPECT_EQ(got.text, "keep");
  }
  {
    SCOPED_TRACE("the caller gone, the door ends");
    Restart();
    GotoRowCol(5, 10);
    line.Type("typed");
    EXPECT_EQ(ExitCodeOf([&] { InputLine(field); }), 0);
  }
}

TEST_F(PromptsTest, FieldsTakeWhatTheySayAndShowWhatTheyMay) {
  InputField digits;
  digits.width = 6;
  digits.allowed = "0123456789";
  GotoRowCol(5, 10);
  line.Type("1a2-3\r");
  EXPECT_EQ(InputLine(digits).text, "123");

  Restart();
  InputField pin;
  pin.width = 6;
  pin.mask = '*';
  GotoRowCol(5, 10);
  line.Type("4711" + kLeft + "\b\r");
  EXPECT_EQ(InputLine(pin).text, "471");
  EXPECT_EQ(FieldCells(6), "***   ");
  EXPECT_EQ(line.sent.find("47"), std::string::npos) << "the secret never reaches the screen";

  // A field is cut to its row: column 80 is never written (a character there
  // would move the cursor on, and on the bottom row scroll both screens).
  Restart();
  InputField wide;
  wide.width = 30;
  GotoRowCol(24, 75);
  line.Type("abcdefg\r");
  EXPECT_EQ(InputLine(wide).text, "abcde");
  EXPECT_EQ(RowText(LocalScreen, 24, 75, 80), "abcde ");
  EXPECT_EQ(RowText(LocalScreen, 23, 75, 80), "      ") << "nothing scrolled";

  // In a local session the sysop types for the caller.
  Restart();
  TestState().session.LocalMode = true;
  TestState().drivers.CurrentLine.reset();
  GotoRowCol(5, 10);
  terminal.Press({'h', 'i', KeyCode::kEnter});
  EXPECT_EQ(InputLine(InputField()).text, "hi");
}

// A caller whose terminal shows no ANSI gets a field of plain text: no
// colours, no cursor moves, a character taken out with BS, blank, BS.
TEST_F(PromptsTest, APlainCallersFieldIsPlainText) {
  struct Case {
    const char* name;
    const char* value;
    std::vector<std::string> keys;
    std::string text;
    bool cancelled;
    std::string sent;
  };
  const Case cases[] = {
      {"typing and backspace", "", {"a", "b", "c", "\b", "\x7f", "d", "\r"}, "ad", false, "abc\b \b\b \bd"},
      {"moves are passed over", "", {"a", kLeft, kHome, "b", "\r"}, "ab", false, "ab"},
      {"the value to edit", "Ada", {"\b", "y", "\r"}, "Ady", false, "Ada\b \by"},
      {"Esc puts the value back", "Ada", {"\b", "\b", "x", "\x1b"}, "Ada", true, "Ada\b \b\b \bx\bda"},
      {"a mask", "", {"1", "2", "\b", "\r"}, "1", false, "**\b \b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    LoadRecords();
    TestState().host.Record.SetU8(ExitInfo::attribute, 0);
    Script(c.keys);
    InputField field(10);
    field.fill = '.';
    field.foreground = PcColour::kWhite;
    field.background = PcColour::kBlue;
    if (std::string(c.name) == "a mask") field.mask = '*';
    const InputResult got = *c.value ? EditField(c.value, field) : InputLine(field);
    EXPECT_EQ(got.text.str(), c.text);
    EXPECT_EQ(got.cancelled, c.cancelled);
    EXPECT_EQ(line.sent, c.sent);
  }
}

TEST_F(PromptsTest, AskChoiceTakesOneOfItsKeys) {
  struct Case {
    const char* name;
    const char* keys;
    char onEnter;
    std::string typed;
    char chosen;
  };
  const Case cases[] = {
      {"a letter in either case", "YN", 0, "y", 'Y'},
      {"other keys are passed over", "YN", 0, "x?\rn", 'N'},
      {"Enter gives the capital answer", "YN", 'Y', "\r", 'Y'},
      {"Enter gives nothing that is not a key", "YN", 'Q', "\rn", 'N'},
      {"keys as the door wrote them", "yn", 0, "Y", 'y'},
      {"digits and signs", "12@", 0, "3@", '@'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    LoadRecords();
    line.Type(c.typed);
    EXPECT_EQ(AskChoice(c.keys, c.onEnter), c.chosen);
    // The answer is shown as it stands, with a line end.
    EXPECT_EQ(line.sent, std::string(1, c.chosen) + "\r\n");
  }
  Restart();
  TestState().input.HaltOnCarrierLoss = false;
  line.Type("x");
  EXPECT_EQ(AskChoice("YN"), 0) << "the caller gone";
}

}  // namespace

}  // namespace dudazir
