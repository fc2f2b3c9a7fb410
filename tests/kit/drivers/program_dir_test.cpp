/*
 * Checks that a program's directory is cut from its path with the closing backslash kept, and that
 * the running program's own directory is found.
 */
#include "kit/drivers/program_dir.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/state/kit_state.h"
#include "support/kit_fixture.h"

namespace dudazir {

namespace {

TEST(ProgramDirTest, KeepsTheDirectoryWithItsBackslash) {
  EXPECT_EQ(ProgramDirOf("C:\\DOORS\\NEWS.EXE"), "C:\\DOORS\\");
  EXPECT_EQ(ProgramDirOf("NEWS.EXE"), "");
  EXPECT_EQ(ProgramDirOf("\\NEWS.EXE"), "\\");
  EXPECT_EQ(ProgramDirOf(""), "");
}

class ProgramDirFindTest : public KitTest {};

TEST_F(ProgramDirFindTest, FindsTheRunningProgramsDirectory) {
  const ShortString dir = FindProgramDir("ignored");
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '\\');
  EXPECT_EQ(dir.front(), '\\') << "an absolute host path in DOS form";
  // The name is appended directly because the directory ends in a backslash; the test binary must
  // be called unit_tests for this to hold.
  const std::string self = std::string(dir.view()) + "unit_tests";
  EXPECT_TRUE(files.Exists(self)) << self << " resolves back to the program";
}

}  // namespace

}  // namespace dudazir
