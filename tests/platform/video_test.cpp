/*
 * Checks screen output, the cursor, block moves and the program directory through the globals
 * LocalScreen and Sys. The screen tests write text and then read single cells back, with columns
 * and rows counted from 1 and the attribute packed as background * 16 + foreground. The directory
 * tests split DOS paths as plain strings, then check that the path found at start-up leads back to
 * the running program.
 */
#include "platform/video.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "kit/console/cell_model.h"
#include "platform/platform_state.h"
#include "support/kit_fixture.h"

namespace {

class VideoTest : public KitTest {};

TEST_F(VideoTest, ColourTextWritesTheAttribute) {
  PutColourText(1, 25, 15, 1, "Hi");
  // PutColourText takes the column first, CellAt the row. Row 25, column 1 is cell 24 * 80 = 1920,
  // written here as byte offset 3840 at two bytes a cell.
  EXPECT_EQ(LocalScreen.Cells()[3840 / 2], (Cell{'H', 0x1F}));
  EXPECT_EQ(LocalScreen.CellAt(25, 2), (Cell{'i', 0x1F}));
  PutColourText(1, 1, 0, 0, "");
  EXPECT_EQ(LocalScreen.CellAt(1, 1), Cell{});
}

TEST_F(VideoTest, TextChangesOnlyCharacters) {
  PutColourText(1, 3, 14, 4, "abc");
  PutText(2, 3, "XY");
  EXPECT_EQ(LocalScreen.CellAt(3, 1), (Cell{'a', 0x4E}));
  EXPECT_EQ(LocalScreen.CellAt(3, 2), (Cell{'X', 0x4E}));
  EXPECT_EQ(LocalScreen.CellAt(3, 3), (Cell{'Y', 0x4E}));
}

TEST_F(VideoTest, CursorRoundTrip) {
  SetCursor(1, 1);
  std::uint8_t col = 0, row = 0;
  GetCursor(col, row);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 1);
  SetCursor(80, 25);
  GetCursor(col, row);
  EXPECT_EQ(col, 80);
  EXPECT_EQ(row, 25);
}

TEST_F(VideoTest, MoveBytesCopiesExactlyTheCount) {
  const std::array<std::uint8_t, 8> src = {1, 2, 3, 4, 5, 6, 7, 8};
  std::array<std::uint8_t, 8> dst{};
  MoveBytes(src.data(), dst.data(), 7);
  EXPECT_EQ(dst, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 0}));
  std::array<std::uint8_t, 8> untouched{9, 9, 9, 9, 9, 9, 9, 9};
  MoveBytes(src.data(), untouched.data(), 0);
  EXPECT_EQ(untouched[0], 9);
  std::array<std::uint8_t, 8> overlap = src;
  MoveBytes(overlap.data(), overlap.data() + 2, 6);  // overlapping blocks arrive whole
  EXPECT_EQ(overlap, (std::array<std::uint8_t, 8>{1, 2, 1, 2, 3, 4, 5, 6}));
}

TEST(ProgramDirTest, KeepsTheDirectoryWithItsBackslash) {
  EXPECT_EQ(ProgramDirOf("C:\\DOORS\\NEWS.EXE"), "C:\\DOORS\\");
  EXPECT_EQ(ProgramDirOf("NEWS.EXE"), "");
  EXPECT_EQ(ProgramDirOf("\\NEWS.EXE"), "\\");
  EXPECT_EQ(ProgramDirOf(""), "");
}

TEST_F(VideoTest, InitFindsTheRunningProgramsDirectory) {
  // VideoInit sets the global Sys.ProgramDir, so the earlier value is kept here and put back on
  // the last line for tests that run later.
  const ShortString kept = Sys.ProgramDir;
  VideoInit("ignored");
  EXPECT_EQ(Sys.ScreenSeg, 0xB800);
  EXPECT_EQ(Sys.PageOffset, 0);
  ASSERT_FALSE(Sys.ProgramDir.empty());
  EXPECT_EQ(Sys.ProgramDir.back(), '\\');
  EXPECT_EQ(Sys.ProgramDir.front(), '\\') << "an absolute host path in DOS form";
  const std::string self = std::string(Sys.ProgramDir.view()) + "unit_tests";
  EXPECT_TRUE(files.Exists(self)) << self << " resolves back to the program";
  Sys.ProgramDir = kept;
}

}  // namespace
