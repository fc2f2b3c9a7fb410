// A text file shown through the kit on a real socket line.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e_harness.h"

namespace dudazir {

namespace {

// Puts a screen file in a temporary directory, has show_file_door send it and compares the bytes
// the caller received. The [done] at the end is not in the files; the tests wait for it as the
// sign that everything before it has arrived.
std::string UserOnRecordBytes(const std::string& name, const std::string& handle) {
  UserOnRecord r;
  r.SetStr(UserOn::name, name);
  r.SetStr(UserOn::handle, handle);
  r.SetU16(UserOn::baud, 0);
  return std::string(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
}

// One directory serves as working directory, RA and SHOW_USERDOES, so a test only has to write its
// files there.
e2e::DoorOptions ShowFile(const e2e::TempDir& dir, const std::string& name) {
  e2e::DoorOptions o;
  o.binary = e2e::DoorBinary("show_file_door");
  o.args = {name, dir.path().string()};
  o.cwd = dir.path();
  o.env = {{"SHOW_USER", "John Smith"},
           {"SHOW_HANDLE", "Johnny"},
           {"SHOW_USERDOES", dir.path().string()},
           {"RA", dir.path().string()}};
  return o;
}

TEST(ShowFileE2eTest, CodesExpandAndOtherNodesValuesAreOnlyShown) {
  e2e::TempDir dir;
  // Records stand in node order: node 1 has codes for a name, which must reach the caller
  // unexpanded, and node 2 has an empty name, shown as free.
  dir.Write("USERON.BBS", UserOnRecordBytes("@MOXCLIK@ @HANDLE@", "x") + UserOnRecordBytes("", ""));
  dir.Write("USERDOES.1", "@NAME@ typing\r\n");
  // John Smith has 10 characters, so centred in 20 he gets 5 blanks on each side. The literal is
  // split after \x1a because the next letter, a, would be read as another hex digit.
  dir.Write("hello.ans",
            "Hi @NAME20C@|\r\n"
            "node 1: @USERON1NAME@ / @USERON1DOING@ / @HANDLE@\r\n"
            "node 2: @USERON2NAME@\x1a"
            "after the end");
  e2e::DoorProcess door(ShowFile(dir, "hello.ans"));
  EXPECT_EQ(door.WaitExit(10000), 0);
  ASSERT_TRUE(door.WaitForCaller("[done]", 5000)) << door.CallerBytes() << door.Log();
  EXPECT_EQ(door.CallerBytes(),
            "Hi      John Smith     |\r\n"
            "node 1: @MOXCLIK@ @HANDLE@ / @NAME@ typing / Johnny\r\n"
            "node 2: FREE FOR A DUDE![done]");
}

TEST(ShowFileE2eTest, LargeScreenArrivesWhole) {
  e2e::TempDir dir;
  std::string screen;
  for (int n = 0; screen.size() < (1u << 20); ++n) {
    // Round 27, for example, adds colour 33, 27 times the letter b and the line's end.
    screen += "\x1b[1;3" + std::to_string(n % 8) + "m";
    screen += std::string(static_cast<std::size_t>(n % 400), static_cast<char>('a' + n % 26));
    screen += "\xb3\r\n";
  }
  dir.Write("big.ans", screen);
  e2e::DoorProcess door(ShowFile(dir, "big.ans"));
  ASSERT_TRUE(door.WaitForCaller("[done]", 60000)) << door.CallerBytes().size() << " bytes\n" << door.Log();
  EXPECT_EQ(door.WaitExit(10000), 0);
  const std::string got = door.CallerBytes();
  EXPECT_EQ(got.size(), screen.size() + 6);
  EXPECT_TRUE(got == screen + "[done]");  // not printed: a megabyte
}

}  // namespace

}  // namespace dudazir
