// The sysop's screen on a real terminal: the console door on a tmux pane.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/viewer_rig.h"
#include "kit/screen/cell_model.h"
#include "platform/cp437.h"
#include "support/e2e_harness.h"

namespace dudazir {

namespace {

struct Model {
  std::string bytes;  // 2000 cells of character and attribute, then cursor row and column
  std::uint8_t Ch(int row, int col) const {
    return static_cast<std::uint8_t>(bytes[static_cast<std::size_t>((row * 80 + col) * 2)]);
  }
  std::uint8_t Attr(int row, int col) const {
    return static_cast<std::uint8_t>(bytes[static_cast<std::size_t>((row * 80 + col) * 2 + 1)]);
  }
};

using e2e::WaitForPane;

class ConsoleE2eTest : public ::testing::Test {
 protected:
  // Starts the door and waits for its first presentation.
  void Start(const std::string& callerName, const std::string& screen) {
    dir_.Write("screen.ans", screen);
    e2e::DoorOptions o;
    o.binary = e2e::DoorBinary("console_door");
    o.args = {callerName, "Springfield"};
    o.cwd = dir_.path();
    o.line = e2e::LineKind::kNone;
    o.console = &console_;
    door_ = std::make_unique<e2e::DoorProcess>(o);
    ASSERT_TRUE(WaitForDump(1)) << door_->Log();
  }
  void TearDown() override {
    if (door_) {
      console_.SendKeys({"q"}, true);
      EXPECT_EQ(door_->WaitExit(5000), 0) << door_->Log();
    }
  }
  bool WaitForDump(int n) {
    for (int i = 0; i < 500; ++i) {
      if (dir_.Exists("dumps.txt") && dir_.Read("dumps.txt") == std::to_string(n)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  Model ReadModel() const { return Model{dir_.Read("model.bin")}; }

  // The pane and the model agree cell by cell, in glyph and colour; the
  // terminal may take a moment to show the last presentation.
  void ExpectPaneShowsModel() {
    const Model m = ReadModel();
    ASSERT_EQ(m.bytes.size(), 4002u);
    const std::string mismatch = WaitForPane(console_, 25, [&](int r, int c) {
      return Cell{m.Ch(r, c), m.Attr(r, c)};
    });
    EXPECT_EQ(mismatch, "");
  }

  e2e::TempDir dir_;
  e2e::TmuxConsole console_;
  std::unique_ptr<e2e::DoorProcess> door_;
};

// An ANSI screen in all sixteen foregrounds on all eight backgrounds, with
// box drawing, blocks, blinking text and the control-range glyphs.
std::string AnsiScreen() {
  std::string s = "\x1b[2J\x1b[H\x1b[0;1;37;44m\xc9\xcd\xcd\xcd\xbb News \xb0\xb1\xb2\xdb\r\n";
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      s += "\x1b[0;" + std::string(fg >= 8 ? "1;" : "") + std::to_string(30 + fg % 8) + ";" + std::to_string(40 + bg) +
           "m";
      s += static_cast<char>('A' + fg);
      s += "\x80\xe1";
    }
    s += "\r\n";
  }
  s += "\x1b[0;5;33mblinking\x1b[0m \x01\x02\x03\x04\x05\x06\x10\x11\x1e\x1f \x7f\r\n";
  s += "\x1b[12;20H\x1b[1;32mcursor here";
  return s;
}

TEST_F(ConsoleE2eTest, PaneShowsTheModelAfterAnAnsiScreen) {
  Start("John Smith", AnsiScreen());
  ExpectPaneShowsModel();
  const Model m = ReadModel();
  EXPECT_EQ(m.Ch(24, 0), 'T') << "the status line is on row 25";
}

TEST_F(ConsoleE2eTest, FunctionKeysChangeTheStatusLine) {
  Start("John Smith", "\x1b[2Jhello");
  const char* keys[] = {"F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F1"};
  const char* starts[] = {"\xe2\x94\x82Sec:100",
                          "\xe2\x94\x82Voice:",
                          "\xe2\x94\x82"
                          "DLS:0",
                          "\xe2\x94\x82"
                          "FIRST:",
                          "\xe2\x94\x82"
                          "ALT:[C]HAT",
                          "\xe2\x94\x82"
                          "ALT:[R]ECIEVE",
                          "\xe2\x94\x82"
                          "CALLER [",
                          "\xe2\x94\x82Page Reason:",
                          "",
                          "\xe2\x94\x82John Smith"};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(keys[i]);
    console_.SendKeys({keys[i]});
    ASSERT_TRUE(WaitForDump(i + 2)) << door_->Log();
    ExpectPaneShowsModel();
    const std::string row = console_.Row(24);
    if (i == 8) {
      EXPECT_EQ(row.find_first_not_of(' '), std::string::npos) << row;
    } else {
      EXPECT_EQ(row.substr(0, 2), "T:") << row;
      EXPECT_NE(row.find(starts[i]), std::string::npos) << row;
    }
  }
}

TEST_F(ConsoleE2eTest, CallerNameWithEscapeBytesShowsAsGlyphs) {
  // A name that would set the terminal's title and clear its screen if sent as it is.
  Start("Evil\x1b]2;owned\x07\x1b[2J", "\x1b[2Jhello");
  ExpectPaneShowsModel();
  const std::string row = console_.Row(24);
  EXPECT_NE(row.find("Evil\xe2\x86\x90]2;owned\xe2\x80\xa2\xe2\x86\x90[2J"), std::string::npos) << row;
  EXPECT_NE(console_.Row(0).find("hello"), std::string::npos) << "the screen was not cleared by the name";
}

// The news viewer itself: what the caller was sent is what the sysop sees
// on rows 1-24, and the function keys work on row 25.
TEST(ViewerConsoleE2eTest, SysopSeesTheCallersScreenAndTheStatusPages) {
  e2e::TmuxConsole console;
  e2e::ViewerRig rig(3);
  e2e::DoorProcess door(rig.Options(e2e::LineKind::kSocket, &console));
  ASSERT_TRUE(e2e::WaitForCallerWhileRunning(door, e2e::kFrameMarker, 15000)) << door.Log();
  ASSERT_TRUE(console.WaitForText(e2e::kHeaderMarker, 5000));
  // The prompt keeps animating: a frame takes a quarter of a second, so the
  // two screens are read close together and compared again until they agree.
  std::string mismatch;
  for (int attempt = 0; attempt < 20; ++attempt) {
    const CellModel caller = door.CallerScreen();
    mismatch = WaitForPane(console, 24, [&](int r, int c) { return caller.CellAt(r + 1, c + 1); });
    if (mismatch.empty()) break;
  }
  EXPECT_EQ(mismatch, "");
  EXPECT_EQ(console.Row(24).substr(0, 2), "T:");
  EXPECT_NE(console.Row(24).find("\xe2\x94\x82John Smith"), std::string::npos) << console.Row(24);

  console.SendKeys({"F10"});
  bool blank = false;
  for (int i = 0; i < 100 && !blank; ++i, e2e::SleepMs(20))
    blank = console.Row(24).find_first_not_of(' ') == std::string::npos;
  EXPECT_TRUE(blank) << console.Row(24);
  console.SendKeys({"F4"});
  bool page4 = false;
  for (int i = 0; i < 100 && !page4; ++i, e2e::SleepMs(20)) page4 = console.Row(24).find("DLS:") != std::string::npos;
  EXPECT_TRUE(page4) << console.Row(24);
  door.HangUpCaller();
  EXPECT_TRUE(door.WaitExit(10000).has_value());
}

}  // namespace

}  // namespace dudazir
