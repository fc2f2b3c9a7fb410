#include "kit/drivers/text_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kit/console/cell_model.h"
#include "support/kit_fixture.h"

namespace {

class TextReaderTest : public KitTest {
 protected:
  TextReader Open(const std::string& bytes) {
    WriteFile("t.txt", bytes);
    int error = 0;
    FileHandle h = files.Open("t.txt", OpenMode::kRead, error);
    EXPECT_TRUE(h.IsOpen());
    return TextReader(std::move(h));
  }
  static std::string LocalText() {
    std::string out;
    for (const Cell& c : LocalScreen.Cells()) out += static_cast<char>(c.ch);
    return out;
  }
  std::vector<std::string> AllLines(const std::string& bytes) {
    TextReader r = Open(bytes);
    std::vector<std::string> out;
    while (!r.AtEnd()) out.push_back(r.ReadLine().str());
    return out;
  }
};

struct LinesCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST_F(TextReaderTest, LineEndsCtrlZAndTheCut) {
  const std::string longLine(300, 'x');
  const LinesCase cases[] = {
      {"empty file", "", {}},
      {"CR LF lines", "a\r\nb\r\n", {"a", "b"}},
      {"last line without an end", "a\r\nb", {"a", "b"}},
      {"LF only", "a\nb\n", {"a", "b"}},
      {"lone CR", "a\rb", {"a", "b"}},
      {"empty lines kept", "\r\n\r\nz\r\n", {"", "", "z"}},
      {"Ctrl-Z ends the file", "a\r\nb\x1a" "c\r\nd\r\n", {"a", "b"}},
      {"Ctrl-Z at a line start", "a\r\n\x1a\r\nb\r\n", {"a"}},
      {"a long line keeps its first 255", longLine + "\r\nnext\r\n", {std::string(255, 'x'), "next"}},
      {"binary bytes pass", std::string("\x00\x01\xff\x1b[1m", 7) + "\r\n", {std::string("\x00\x01\xff\x1b[1m", 7)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AllLines(c.bytes), c.lines);
  }
}

TEST_F(TextReaderTest, ReadingPastTheEndGivesEmptyLinesAndCtrlZ) {
  TextReader r = Open("one");
  EXPECT_EQ(r.ReadLine(), "one");
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(r.ReadLine(), "");
  EXPECT_EQ(r.ReadChar(), TextReader::kEndOfFile);
  EXPECT_EQ(r.ReadNumber(), 0);
}

TEST_F(TextReaderTest, NumberItemsSkipBlanksAndLineEnds) {
  TextReader r = Open(" \t12 -3\r\n\r\n  $1F 4x 7 99999999999 5");
  EXPECT_EQ(r.ReadNumber(), 12);
  EXPECT_EQ(r.ReadNumber(), -3);
  EXPECT_EQ(r.ReadNumber(), 31);  // across two line ends
  EXPECT_EQ(r.ReadNumber(), 0);   // "4x" is no number: 0, and it is used up
  EXPECT_EQ(r.ReadNumber(), 7);
  EXPECT_EQ(r.ReadNumber(), 0);   // out of range
  EXPECT_EQ(r.ReadNumber(), 5);
  EXPECT_EQ(r.ReadNumber(), 0);   // at the end
}

TEST_F(TextReaderTest, SkipsStopBeforeTheLineEnd) {
  TextReader r = Open("ab cd\r\nef\r\n");
  r.SkipPastBlank();
  EXPECT_EQ(r.ReadChar(), 'c');
  r.SkipPastBlank();  // no blank left: stops at the line end
  EXPECT_EQ(r.ReadChar(), '\r');
  EXPECT_EQ(r.ReadChar(), '\n');
  r.SkipToLineEnd();
  EXPECT_EQ(r.ReadLine(), "");
  EXPECT_EQ(r.ReadLine(), "");
  EXPECT_TRUE(r.AtEnd());
}

TEST_F(TextReaderTest, AFailedReadIsARuntimeError) {
  WriteFile("t.txt", "abc\r\n");
  // A descriptor that cannot be read stands for a failing disk.
  TextReader r(FileHandle(::open((dir / "t.txt").c_str(), O_WRONLY | O_CLOEXEC)));
  EXPECT_EQ(ExitCodeOf([&] { r.AtEnd(); }), 6);
  EXPECT_NE(LocalText().find("Runtime error 6"), std::string::npos);
}

}  // namespace
