/*
 * Checks that the program's directory is its path up to and including the last backslash, empty
 * when there is none, and that VideoInit takes it from the running program, not from its argument.
 */
#include "kit/drivers/video.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/drivers/driver_state.h"
#include "support/kit_fixture.h"

namespace dudazir {

namespace {

class VideoTest : public KitTest {};

TEST(ProgramDirTest, KeepsTheDirectoryWithItsBackslash) {
  EXPECT_EQ(ProgramDirOf("C:\\DOORS\\NEWS.EXE"), "C:\\DOORS\\");
  EXPECT_EQ(ProgramDirOf("NEWS.EXE"), "");
  EXPECT_EQ(ProgramDirOf("\\NEWS.EXE"), "\\");
  EXPECT_EQ(ProgramDirOf(""), "");
}

TEST_F(VideoTest, InitFindsTheRunningProgramsDirectory) {
  const ShortString kept = Sys.ProgramDir;
  VideoInit("ignored");
  ASSERT_FALSE(Sys.ProgramDir.empty());
  EXPECT_EQ(Sys.ProgramDir.back(), '\\');
  EXPECT_EQ(Sys.ProgramDir.front(), '\\') << "an absolute host path in DOS form";
  // The test binary must be called unit_tests for this path to exist.
  const std::string self = std::string(Sys.ProgramDir.view()) + "unit_tests";
  EXPECT_TRUE(files.Exists(self)) << self << " resolves back to the program";
  Sys.ProgramDir = kept;
}

}  // namespace

}  // namespace dudazir
