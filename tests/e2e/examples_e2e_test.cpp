// The example doors of examples/ (written on the kit's public headers only),
// run for callers on real socket lines: the hello door (also as the sysop's
// local test, with no drop file), the one-liner wall and the voting booth
// that every node shares under a lock, the High-Low game with its
// high-score table, and the time bank written in C.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/e2e_harness.h"
#include "support/screen_text.h"

namespace dudazir {

namespace {

// A node of a board whose nodes share one RA directory.
struct Node {
  std::filesystem::path dir;
  std::unique_ptr<e2e::DoorProcess> door;
};

class ExamplesE2eTest : public ::testing::Test {
 protected:
  std::filesystem::path Ra() const { return dir / "ra"; }
  std::filesystem::path Wall() const { return Ra() / "ONELINER.TXT"; }

  Node Start(const std::string& door, int node, const std::string& name, std::vector<std::string> extra = {},
             const std::function<void(e2e::HostSetup&)>& adjust = {}) {
    Node n;
    n.dir = dir / ("node" + std::to_string(node));
    std::filesystem::create_directories(n.dir);
    e2e::HostSetup setup;
    setup.userName = name;
    setup.handle = "";
    setup.logFile = (Ra() / "host.log").string();
    if (adjust) adjust(setup);
    e2e::WriteHostFiles(n.dir, Ra(), setup);
    if (!std::filesystem::exists(Ra() / "host.log")) dir.Write("ra/host.log", "");
    e2e::DoorOptions o;
    o.binary = e2e::DoorBinary(door);
    o.args = {"/B19200", "/P1", "/N" + std::to_string(node)};
    o.args.insert(o.args.end(), extra.begin(), extra.end());
    o.cwd = n.dir;
    o.env = {{"RA", Ra().string()}};
    n.door = std::make_unique<e2e::DoorProcess>(o);
    return n;
  }

  e2e::TempDir dir;
};

TEST_F(ExamplesE2eTest, HelloGreetsTheCallerAndGoesBack) {
  Node n = Start("hello_door", 1, "Ada Lindqvist");
  ASSERT_TRUE(n.door->WaitForCaller("Hello, Ada, and welcome to Test Board!", 10000)) << n.door->Log();
  ASSERT_TRUE(n.door->WaitForCaller("Greetings to Springfield!", 5000));
  ASSERT_TRUE(n.door->WaitForCaller("Press any key", 5000));
  n.door->Send("x");
  EXPECT_EQ(n.door->WaitExit(10000), 0) << n.door->Log();
  EXPECT_TRUE(e2e::ReadSessionRecordFile(n.dir / "EXITINFO.BBS").has_value()) << "the record goes back to the host";
}

// Holds the wall's lock as another node would, from this process.
class HeldLock {
 public:
  explicit HeldLock(const std::filesystem::path& file) {
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~HeldLock() { Release(); }
  bool Held() const { return held_; }
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// True once the door has the lock file open: it is waiting for the lock.
bool HasOpen(const e2e::DoorProcess& door, const std::filesystem::path& file) {
  std::error_code ec;
  const std::filesystem::path fds = "/proc/" + std::to_string(door.Pid()) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, ec))
    if (std::filesystem::read_symlink(entry.path(), ec) == file) return true;
  return false;
}

bool WaitUntilOpen(const e2e::DoorProcess& door, const std::filesystem::path& file) {
  for (int i = 0; i < 500; ++i, ::usleep(20000))
    if (HasOpen(door, file)) return true;
  return false;
}

void AddLine(e2e::DoorProcess& door, const std::string& text) {
  ASSERT_TRUE(door.WaitForCaller("Add a line to the wall (Y/N)? ", 10000)) << door.Log();
  door.Send("y");
  ASSERT_TRUE(door.WaitForCaller("> ", 5000));
  door.Send(text + "\r");
}

// Two callers add a line at the same moment: each door waits for the lock
// while another holds it and reads the wall again once it has it, so both
// lines are kept.
TEST_F(ExamplesE2eTest, TwoNodesAddingAtOnceLoseNoLine) {
  dir.Write("ra/ONELINER.TXT", "Old Timer: first!\r\n");
  HeldLock other(Ra() / "ONELINER.TXT.LCK");
  ASSERT_TRUE(other.Held());
  Node one = Start("oneliner_door", 1, "Ada Lindqvist");
  Node two = Start("oneliner_door", 2, "Bob Berg");
  ASSERT_TRUE(one.door->WaitForCaller("Old Timer: first!", 10000)) << one.door->Log();
  ASSERT_TRUE(two.door->WaitForCaller("Old Timer: first!", 10000)) << two.door->Log();
  AddLine(*one.door, "hello from node one");
  AddLine(*two.door, "and from node two");
  const std::filesystem::path lock = std::filesystem::canonical(Ra()) / "ONELINER.TXT.LCK";
  ASSERT_TRUE(WaitUntilOpen(*one.door, lock)) << "node one never went for the lock";
  ASSERT_TRUE(WaitUntilOpen(*two.door, lock)) << "node two never went for the lock";
  EXPECT_EQ(dir.Read("ra/ONELINER.TXT"), "Old Timer: first!\r\n") << "no door writes while another holds the lock";

  other.Release();
  ASSERT_TRUE(one.door->WaitForCaller("Press any key", 10000)) << one.door->Log();
  ASSERT_TRUE(two.door->WaitForCaller("Press any key", 10000)) << two.door->Log();
  const std::string wall = dir.Read("ra/ONELINER.TXT");
  EXPECT_EQ(wall.find("Old Timer: first!\r\n"), 0u) << wall;
  EXPECT_NE(wall.find("Ada Lindqvist: hello from node one\r\n"), std::string::npos) << wall;
  EXPECT_NE(wall.find("Bob Berg: and from node two\r\n"), std::string::npos) << wall;
  EXPECT_EQ(wall.size(), std::string("Old Timer: first!\r\nAda Lindqvist: hello from node one\r\n"
                                     "Bob Berg: and from node two\r\n")
                             .size());
  for (Node* n : {&one, &two}) {
    n->door->Send("x");
    EXPECT_EQ(n->door->WaitExit(10000), 0) << n->door->Log();
  }
  const std::string log = dir.Read("ra/host.log");
  EXPECT_NE(log.find("RA01 oneliner: Ada Lindqvist wrote on the wall"), std::string::npos) << log;
  EXPECT_NE(log.find("RA02 oneliner: Bob Berg wrote on the wall"), std::string::npos) << log;
}

// What a caller wrote is shown as it stands to the next: no @-code in it acts
// (one of them would hang the reader up), no colour code changes colours.
TEST_F(ExamplesE2eTest, ACallersLineIsShownAsItStandsAndOnlyTheLastAreKept) {
  dir.Write("ra/ONELINER.TXT", "Mallory: @X1F@USERFULL@ @MOXCLIK@ @HANGUP@\r\nA: 1\r\nB: 2\r\n");
  Node n = Start("oneliner_door", 3, "Carol Cole", {"/K=3"});
  ASSERT_TRUE(n.door->WaitForCaller("Mallory: @X1F@USERFULL@ @MOXCLIK@ @HANGUP@", 10000)) << n.door->Log();
  AddLine(*n.door, "typed @X4E@USERFULL@");
  ASSERT_TRUE(n.door->WaitForCaller("Press any key", 10000)) << n.door->Log();
  EXPECT_EQ(dir.Read("ra/ONELINER.TXT"), "A: 1\r\nB: 2\r\nCarol Cole: typed @X4E@USERFULL@\r\n")
      << "the oldest line gives way";
  const std::string shown = n.door->CallerBytes();
  EXPECT_EQ(shown.find("Carol Cole: typed Carol"), std::string::npos);
  n.door->Send("x");
  EXPECT_EQ(n.door->WaitExit(10000), 0);
}

// /L in a directory with no drop file: the author tries his door as the
// sysop, on defaults, with the sysop's screen saying so.
TEST_F(ExamplesE2eTest, HelloRunsAsTheSysopWhereThereIsNoDropFile) {
  e2e::TmuxConsole console;
  e2e::DoorOptions o;
  o.binary = e2e::DoorBinary("hello_door");
  o.args = {"/L"};
  o.cwd = dir.path();
  o.line = e2e::LineKind::kNone;
  o.console = &console;
  e2e::DoorProcess door(o);
  ASSERT_TRUE(console.WaitForText("Hello, Sysop, and welcome to the local test board!", 10000)) << door.Log();
  EXPECT_TRUE(console.WaitForText("You have 60 minutes left today.", 5000));
  // The status line says whose session it is, from its first refresh on.
  bool said = false;
  for (int i = 0; i < 500 && !said; ++i) {
    said = console.Row(24).find("Local test session") != std::string::npos;
    if (!said) ::usleep(10 * 1000);
  }
  EXPECT_TRUE(said) << console.Row(24);
  console.SendKeys({"x"}, true);
  EXPECT_EQ(door.WaitExit(10000), 0) << door.Log();
  EXPECT_FALSE(dir.Exists("EXITINFO.BBS")) << "a test session writes nothing back";
}

class VoteE2eTest : public ExamplesE2eTest {
 protected:
  void SetUp() override {
    dir.Write(
        "ra/POLL.TXT",
        "Which editor do you use?\r\n=vi\r\n=emacs\r\n=nano\r\n\r\nBest @X1F of the @NAME@ era?\r\n=80s\r\n=90s\r\n");
  }
  // Votes on a question: its number, then the answer's.
  static void VoteOn(e2e::DoorProcess& door, char question, char answer) {
    ASSERT_TRUE(door.WaitForCaller("Question, or Q to leave: ", 10000)) << door.Log();
    const std::size_t from = door.CallerBytes().size();
    door.Send(std::string(1, question));
    ASSERT_TRUE(door.WaitForCaller("Q to pass): ", 5000, from)) << door.Log();
    door.Send(std::string(1, answer));
  }
  static void Leave(e2e::DoorProcess& door) {
    ASSERT_TRUE(door.WaitForCaller("Press any key...", 10000)) << door.Log();
    door.Send("x");
    ASSERT_TRUE(door.WaitForCaller("Question, or Q to leave: ", 5000));
    door.Send("q");
    EXPECT_EQ(door.WaitExit(10000), 0) << door.Log();
  }
};

// A caller votes once on a question; the next time the booth shows him the
// results as bars, and the votes file holds one line for him.
TEST_F(VoteE2eTest, OneVotePerCallerAndTheResultsAsBars) {
  Node n = Start("vote_door", 1, "Ada Lindqvist");
  ASSERT_TRUE(n.door->WaitForCaller(") Which editor do you use?", 10000)) << n.door->Log();
  ASSERT_TRUE(n.door->WaitForCaller(") Best @X1F of the @NAME@ era?", 5000)) << "the poll's text shown as it stands";
  VoteOn(*n.door, '1', '2');
  ASSERT_TRUE(n.door->WaitForCaller("(1 votes)", 10000)) << n.door->Log();
  // One vote of one: emacs has the whole bar, the others none.
  EXPECT_TRUE(n.door->WaitForCaller(std::string(30, '\xDB') + "\x1b[0;37m   1 100%", 5000)) << n.door->CallerBytes();
  ASSERT_TRUE(n.door->WaitForCaller("Press any key...", 5000));
  std::size_t from = n.door->CallerBytes().size();
  n.door->Send("x");
  ASSERT_TRUE(n.door->WaitForCaller("(voted)", 5000, from)) << n.door->Log();
  ASSERT_TRUE(n.door->WaitForCaller("Question, or Q to leave: ", 5000, from));
  from = n.door->CallerBytes().size();
  n.door->Send("1");
  ASSERT_TRUE(n.door->WaitForCaller("(1 votes)", 5000, from)) << "the results at once";
  EXPECT_EQ(n.door->CallerBytes().find("Q to pass", from), std::string::npos) << "no second vote";
  Leave(*n.door);
  EXPECT_EQ(dir.Read("ra/POLL.TXT.VOT"), "1 2 Ada Lindqvist\r\n");
  EXPECT_NE(dir.Read("ra/host.log").find("RA01 vote: Ada Lindqvist voted on question 1"), std::string::npos);
}

// Two callers vote while another node holds the booth's lock: both wait for
// it, read the votes again once they have it, and both votes are kept.
TEST_F(VoteE2eTest, VotesCastAtOnceAreAllKept) {
  HeldLock other(Ra() / "POLL.TXT.VOT.LCK");
  ASSERT_TRUE(other.Held());
  Node one = Start("vote_door", 1, "Ada Lindqvist");
  Node two = Start("vote_door", 2, "Bob Berg");
  VoteOn(*one.door, '2', '1');
  VoteOn(*two.door, '2', '2');
  ::usleep(300 * 1000);
  EXPECT_FALSE(dir.Exists("ra/POLL.TXT.VOT")) << "no vote is written while another node holds the lock";
  other.Release();
  ASSERT_TRUE(one.door->WaitForCaller("Press any key...", 10000)) << one.door->Log();
  ASSERT_TRUE(two.door->WaitForCaller("Press any key...", 10000)) << two.door->Log();
  const std::string votes = dir.Read("ra/POLL.TXT.VOT");
  EXPECT_NE(votes.find("2 1 Ada Lindqvist\r\n"), std::string::npos) << votes;
  EXPECT_NE(votes.find("2 2 Bob Berg\r\n"), std::string::npos) << votes;
  EXPECT_EQ(votes.size(), std::string("2 1 Ada Lindqvist\r\n2 2 Bob Berg\r\n").size());
  Leave(*one.door);
  Leave(*two.door);
}

class HiloE2eTest : public ExamplesE2eTest {
 protected:
  // Plays a game by halving the range at each answer; the guesses it took.
  static int Play(e2e::DoorProcess& door) {
    int low = 1, high = 100;
    for (int guesses = 1; guesses <= 8; ++guesses) {
      const std::string prompt = "Guess " + std::to_string(guesses) + ": ";
      if (!door.WaitForCaller(prompt, 10000)) return -1;
      const std::size_t from = door.CallerBytes().size();
      const int guess = (low + high) / 2;
      door.Send(std::to_string(guess) + "\r");
      for (int i = 0; i < 500; ++i) {
        const std::string after = door.CallerBytes().substr(from);
        if (after.find("You got it") != std::string::npos) return guesses;
        if (after.find("Higher!") != std::string::npos) {
          low = guess + 1;
          break;
        }
        if (after.find("Lower!") != std::string::npos) {
          high = guess - 1;
          break;
        }
        ::usleep(10 * 1000);
      }
    }
    return -1;
  }
};

// The menu is the screen for the caller's terminal; a won game asks for the
// name for the table (the handle, to change or keep), shows the table in a
// window, logs the game, and the menu is back once the window closes.
TEST_F(HiloE2eTest, AGameWonGoesIntoTheTableAndTheLog) {
  Node n = Start("hilo_door", 1, "Ada Lindqvist", {}, [](e2e::HostSetup& s) { s.handle = "Ace"; });
  ASSERT_TRUE(n.door->WaitForCaller("H I G H  -  L O W", 10000)) << "the ANSI menu: " << n.door->Log();
  ASSERT_TRUE(n.door->WaitForCaller("Welcome, Ada.", 5000)) << "the screen's @-codes";
  ASSERT_TRUE(n.door->WaitForCaller("Your choice: ", 5000));
  n.door->Send("p");
  const int guesses = Play(*n.door);
  ASSERT_GT(guesses, 0) << n.door->CallerBytes();
  const int points = std::max(10, 110 - 10 * guesses);
  ASSERT_TRUE(n.door->WaitForCaller("Your name for the table: ", 5000));
  EXPECT_TRUE(n.door->WaitForCaller("Ace", 5000)) << "the handle to start with";
  n.door->Send("\b\b\bAda @X1F\r");  // a name with a code in it, kept as typed
  ASSERT_TRUE(n.door->WaitForCaller("High scores", 10000)) << n.door->Log();
  ASSERT_TRUE(n.door->WaitForCaller("Press any key", 5000));
  const CellModel shown = n.door->CallerScreen();
  EXPECT_NE(RowText(shown, 6, 20, 61).find(" 1. Ada @X1F"), std::string::npos) << RowText(shown, 6, 20, 61);
  const std::size_t from = n.door->CallerBytes().size();
  n.door->Send("x");
  ASSERT_TRUE(n.door->WaitForCaller("Your choice: ", 10000, from)) << "the screen under the window back";
  n.door->Send("q");
  EXPECT_EQ(n.door->WaitExit(10000), 0) << n.door->Log();
  EXPECT_EQ(dir.Read("ra/HISCORE.TXT"), std::to_string(points) + " Ada @X1F\r\n");
  EXPECT_NE(dir.Read("ra/host.log").find("RA01 hilo: Ada @X1F scored " + std::to_string(points)), std::string::npos)
      << dir.Read("ra/host.log");
}

// A caller whose terminal shows no ANSI gets the .ASC menu, and the table
// as plain lines instead of a window.
TEST_F(HiloE2eTest, APlainCallerGetsThePlainMenuAndTable) {
  dir.Write("ra/HISCORE.TXT", "100 Old Timer\r\n");
  Node n = Start("hilo_door", 2, "Bob Berg", {}, [](e2e::HostSetup& s) { s.ansi = false; });
  ASSERT_TRUE(n.door->WaitForCaller("P) Play a game", 10000)) << n.door->Log();
  EXPECT_EQ(n.door->CallerBytes().find("H I G H"), std::string::npos);
  ASSERT_TRUE(n.door->WaitForCaller("Your choice: ", 5000));
  std::size_t from = n.door->CallerBytes().size();
  n.door->Send("h");
  ASSERT_TRUE(n.door->WaitForCaller(" 1. Old Timer", 10000, from)) << n.door->Log();
  ASSERT_TRUE(n.door->WaitForCaller("Press any key", 5000, from));
  EXPECT_EQ(n.door->CallerBytes().find('\xDA', from), std::string::npos)
      << "no window's frame: " << testing::PrintToString(n.door->CallerBytes().substr(from));
  from = n.door->CallerBytes().size();
  n.door->Send("x");
  ASSERT_TRUE(n.door->WaitForCaller("Your choice: ", 5000, from));
  n.door->Send("q");
  EXPECT_EQ(n.door->WaitExit(10000), 0) << n.door->Log();
}

// The instructions, a plain file with the line ends of a Linux editor, go to
// an ANSI caller too (there is no .ANS of them), with CR LF, a screenful at a time.
TEST_F(HiloE2eTest, TheInstructionsArePagedWhateverTheirLineEnds) {
  Node n = Start("hilo_door", 3, "Carol Cole");
  ASSERT_TRUE(n.door->WaitForCaller("Your choice: ", 10000)) << n.door->Log();
  std::size_t from = n.door->CallerBytes().size();
  n.door->Send("i");
  ASSERT_TRUE(n.door->WaitForCaller("More (Y/n/=)? ", 10000, from)) << n.door->Log();
  const std::string page = n.door->CallerBytes().substr(from);
  EXPECT_NE(page.find("How to play High-Low\r\n====="), std::string::npos) << "LF goes as CR LF";
  EXPECT_EQ(page.find("Good luck"), std::string::npos) << "the last lines wait for the next screenful";
  from = n.door->CallerBytes().size();
  n.door->Send("y");
  ASSERT_TRUE(n.door->WaitForCaller("Good luck, Carol!", 5000, from)) << "@-codes in the file";
  ASSERT_TRUE(n.door->WaitForCaller("Press any key", 5000, from));
  from = n.door->CallerBytes().size();
  n.door->Send("x");
  ASSERT_TRUE(n.door->WaitForCaller("Your choice: ", 5000, from));
  n.door->Send("q");
  EXPECT_EQ(n.door->WaitExit(10000), 0) << n.door->Log();
}

// The door in C: minutes into the bank and out again, under the bank's lock;
// the caller's time follows, and goes back to the host with the record.
TEST_F(ExamplesE2eTest, TheTimeBankInCKeepsMinutesAcrossCalls) {
  Node n = Start("timebank_door", 1, "Ada Lindqvist", {"/F=" + (Ra() / "TIMEBANK.TXT").string()});
  auto choose = [&](const std::string& key, const std::string& minutes, const std::string& done) {
    ASSERT_TRUE(n.door->WaitForCaller("(D)eposit, (W)ithdraw or (Q)uit? ", 10000)) << n.door->Log();
    std::size_t from = n.door->CallerBytes().size();
    n.door->Send(key);
    ASSERT_TRUE(n.door->WaitForCaller("How many minutes", 5000, from)) << n.door->Log();
    n.door->Send(minutes + "\r");
    ASSERT_TRUE(n.door->WaitForCaller(done, 5000, from)) << n.door->CallerBytes().substr(from);
    ASSERT_TRUE(n.door->WaitForCaller("Press any key...", 5000, from));
    from = n.door->CallerBytes().size();
    n.door->Send("x");
    ASSERT_TRUE(n.door->WaitForCaller("Account of Ada Lindqvist", 5000, from));
  };
  ASSERT_TRUE(n.door->WaitForCaller("The Time Bank", 10000)) << n.door->Log();
  choose("d", "20", "Done: 20 minutes banked.");
  EXPECT_EQ(dir.Read("ra/TIMEBANK.TXT"), "20 Ada Lindqvist\r\n");
  choose("w", "50", "That is more than you have.");
  choose("w", "5", "Done: 5 minutes taken out.");
  EXPECT_EQ(dir.Read("ra/TIMEBANK.TXT"), "15 Ada Lindqvist\r\n");
  ASSERT_TRUE(n.door->WaitForCaller("(D)eposit, (W)ithdraw or (Q)uit? ", 5000));
  n.door->Send("q");
  EXPECT_EQ(n.door->WaitExit(10000), 0) << n.door->Log();
  const auto record = e2e::ReadSessionRecordFile(n.dir / "EXITINFO.BBS");
  ASSERT_TRUE(record.has_value());
  const int left = record->U16(ExitInfo::minutes_left);
  EXPECT_TRUE(left == 45 || left == 44) << "60 minutes, 20 banked, 5 back: " << left;
  const std::string log = dir.Read("ra/host.log");
  EXPECT_NE(log.find("RA01 timebank: Ada Lindqvist deposited 20 minutes"), std::string::npos) << log;
  EXPECT_NE(log.find("RA01 timebank: Ada Lindqvist withdrew 5 minutes"), std::string::npos) << log;
}

}  // namespace

}  // namespace dudazir
