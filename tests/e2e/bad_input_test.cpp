// Damaged, truncated, oversized and binary input to every reader of outside
// input, fed to the real viewer: the host's files, the news file, the prompt
// files, the header screen, the caller's bytes, the command line and the
// environment. Whatever it is fed, the door must end by itself (the caller
// keeps pressing Enter), never by a signal or a sanitizer report, with the
// exit code the case calls for, and leave the host a session record that is
// either complete or exactly as the host wrote it.
//
// Each case prints one row ("bad-input: | reader | fed | happened | test |")
// from which docs/bad_input.md is made.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/viewer_rig.h"
#include "support/drop_file_text.h"

namespace dudazir {

namespace {

using e2e::DoorProcess;
using e2e::NowMs;
using e2e::SleepMs;

// What a case demands of its run. RunCase checks the exit code, signals and sanitizer reports for
// every value alike, and this choice decides only which further checks on the closing title and
// the files apply. The first three values judge EXITINFO.BBS, the last two the whole run
// directory, because their feeds remove EXITINFO.BBS and put a drop file there instead.
enum class Expect {
  kFullRun,    // the bulletin to its closing title, exit 0, a complete record
  // The closing title is not judged here, so a case passes whether or not the bulletin was shown.
  // The record may be rewritten, but only to its full size.
  kEnds,       // ends by itself with `code`; the record complete or as fed
  kEndsAsFed,  // ends by itself with `code`; the record exactly as fed
  // A session from another drop file, whose files are only read: the run
  // directory (drop file, no EXITINFO.BBS) is left exactly as fed.
  kDropFileRun,   // and the bulletin to its closing title
  kDropFileEnds,  // and it ends by itself with `code`
};

// The files of a directory (not below it) and their bytes, but the door's own output.
std::map<std::string, std::string> Snapshot(const e2e::ViewerRig& rig) {
  // Keyed by name in a sorted map, so two snapshots compare equal with == whatever order the
  // directory iterator gives. A file that was added, removed or changed makes them differ.
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(rig.Run())) {
    const std::string name = e.path().filename().string();
    // The door's log grows during the run, so counting it would make every run look like a change.
    if (name == "door.log") continue;
    // Anything that is not a regular file gets this fixed text and is not read; a FIFO falls under
    // it too, and opening one for reading could block.
    files[name] = e.is_regular_file() ? rig.Dir().Read("run/" + name) : "<directory>";
  }
  return files;
}

using Feed = std::function<void(e2e::ViewerRig&, e2e::DoorOptions&)>;

// One row of a table. The constructor's defaults let a row stop early: a row of just a name and a
// feed means a full run with exit code 0 and no extra caller bytes. A row that needs callerSends
// has to spell out the expectation and the code before it.
struct Case {
  Case(std::string n, Feed f, Expect e = Expect::kFullRun, int c = 0, std::string sends = {})
      : name(std::move(n)), feed(std::move(f)), expect(e), code(c), callerSends(std::move(sends)) {}
  std::string name;  // what was fed
  // Damages the files or options of one rig; RunCase calls it once, before the door starts.
  Feed feed;
  Expect expect;
  // Compared in every case, also where the row leaves it out: a door that refuses its input must
  // still exit 0 unless the row says otherwise.
  int code;
  std::string callerSends;  // sent once the door has started, before the Enters
};

// The standard fixes the output of mt19937 for a given seed, so a seed and a length name the same
// bytes in every run and a failing case can be repeated.
std::string Random(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng() & 0xff);
  return s;
}

// Replaces the value where the key is already present instead of appending a second entry, so a
// case does not depend on which of two equal keys the door would see.
void SetEnv(e2e::DoorOptions& o, const std::string& key, const std::string& value) {
  for (auto& kv : o.env)
    if (kv.first == key) {
      kv.second = value;
      return;
    }
  o.env.emplace_back(key, value);
}

// Removes every entry with the key, so the option list no longer sets the variable at all, which
// is a different input from setting it to an empty value.
void DropEnv(e2e::DoorOptions& o, const std::string& key) {
  std::erase_if(o.env, [&key](const auto& kv) { return kv.first == key; });
}

// What a worker thread hands back to RunTable: the text for the printed row, and the failures as
// plain strings, to be raised later on the test's own thread.
struct Result {
  std::string happened;
  std::vector<std::string> failures;
};

// Runs one case from feeding to verdict: build a rig, apply the feed, note the state of the run
// directory, start the door, press Enter until it ends, then compare the state again. It raises no
// test failure itself but returns them, because it runs on one of RunTable's workers.
Result RunCase(const Case& c, int node) {
  Result r;
  // A door left without a caller (a local session) is ended by the watchdog.
  e2e::HostSetup host;
  // Set before the rig is built, because the rig takes the host setup in its constructor.
  host.inactivityTimeout = 10;
  e2e::ViewerRig rig(node, {}, host);
  auto options = rig.Options();
  // Exit code 86 is one that no case expects, so a sanitizer report that ends the door also fails
  // the exit code check. Leak detection is off, so leaks alone do not end a run with 86.
  SetEnv(options, "ASAN_OPTIONS", "detect_leaks=0:exitcode=86");
  SetEnv(options, "UBSAN_OPTIONS", "halt_on_error=1:exitcode=86:print_stacktrace=1");
  // The feed comes after Options(), so that it can change arguments and environment, and before
  // the reads below, so that "as fed" means the damaged state and not the rig's original files.
  c.feed(rig, options);
  const std::string fedRecord = rig.Dir().Read("run/EXITINFO.BBS");
  const auto fedRun = Snapshot(rig);
  // Kept apart from the bytes, so that a record created where there was none counts as a change
  // even if it is empty.
  const bool recordWasThere = rig.Dir().Exists("run/EXITINFO.BBS");

  // Both time limits below count from here: up to 10 s of waiting for the first output comes out
  // of the 40 s for the whole run.
  const long long start = NowMs();
  DoorProcess door(options);
  if (!c.callerSends.empty()) {
    // Once the door has started: it has sent the caller something, or ended.
    while (door.CallerBytes().empty() && !door.WaitExit(0) && NowMs() - start < 10000) SleepMs(5);
    // Sent even if the wait above ran out or the door has already ended; the checks below then
    // judge the outcome.
    door.Send(c.callerSends);
  }
  // Stays empty when the door is still running at the time limit, which is how the code below
  // tells a hang from an exit.
  std::optional<int> code;
  // WaitExit(0) only polls. The condition tests whether there is an exit code, not its value, so
  // exit 0 ends the loop as well. With an Enter every 30 ms, a door that never ends gets at most
  // about 1300 of them.
  while (!(code = door.WaitExit(0)) && NowMs() - start < 40000) {
    door.Send("\r");
    SleepMs(30);
  }
  const std::string bytes = door.CallerBytes();
  const std::string log = door.Log();
  // The closing title in the caller's bytes is the evidence that the viewer got through the whole
  // bulletin, past every prompt.
  const bool closing = bytes.find("MOX News Bulletin, 0.02") != std::string::npos;
  const bool recordNow = rig.Dir().Exists("run/EXITINFO.BBS");
  const std::string record = rig.Dir().Read("run/EXITINFO.BBS");
  const auto rec = rig.Record();
  // Three grades of record: whole has exactly the size of a session record, complete also carries
  // the user name the rig's host gave, and asFed equals the fed bytes with the same existence. A
  // record of random bytes can be whole without being complete, which is why kEnds asks only for
  // whole or asFed.
  const bool whole = rec && record.size() == SessionRecord::kSize;
  const bool complete = whole && rec->Str(ExitInfo::user_name) == rig.Host().userName;
  const bool asFed = recordNow == recordWasThere && record == fedRecord;
  // A second snapshot, taken after the door's run, against the one taken after the feed. It is
  // judged only for the drop file expectations.
  const bool runAsFed = Snapshot(rig) == fedRun;

  std::string happened;
  // A negative code carries the signal number: -11 is printed as "killed by signal 11".
  if (!code)
    happened = "still running after 40 s";
  else if (*code < 0)
    happened = "killed by signal " + std::to_string(-*code);
  else
    happened = "exit " + std::to_string(*code);
  if (code) {
    happened += closing ? ", bulletin shown to the closing title" : ", no closing title";
    // Messages the caller may have seen go into the printed row only; none of them makes a case
    // pass or fail.
    for (const char* note : {"not found!", "No prompts found!", "not Found"})
      if (bytes.find(note) != std::string::npos) happened += std::string(", caller saw \"") + note + "\"";
    // For a record, asFed is asked before whole: a record that was fed damaged and left alone is
    // reported as left, and RECORD DAMAGED is kept for one that the run changed to a wrong size.
    if (c.expect == Expect::kDropFileRun || c.expect == Expect::kDropFileEnds)
      happened += runAsFed ? ", drop file left as fed, no record written" : ", RUN DIRECTORY CHANGED";
    else
      happened += asFed   ? (recordWasThere ? ", record left as fed" : ", no record written")
                  : whole ? ", record written back whole"
                          : ", RECORD DAMAGED";
  }
  r.happened = happened;

  auto fail = [&r](const std::string& f) { r.failures.push_back(f); };
  // Without an exit code there is nothing more to judge, and the checks below dereference it.
  if (!code) {
    fail("the door did not end within 40 s of Enters");
    return r;
  }
  if (*code < 0) fail("killed by signal " + std::to_string(-*code));
  // Searched whatever the exit code was, so that a report in the log fails the case even if the
  // door went on to end with the expected code. The text is cut to 3000 characters to keep the
  // failure readable.
  if (log.find("Sanitizer") != std::string::npos || log.find("runtime error:") != std::string::npos)
    fail("sanitizer report:\n" + log.substr(0, 3000));
  // A death by signal fails here as well, so such a run lists two failures.
  if (*code != c.code) fail("exit code " + std::to_string(*code) + ", expected " + std::to_string(c.code));
  switch (c.expect) {
    // The strictest demand: both the title and a record of the right size with the right user
    // name, so bad input that should be tolerated may not cost the caller the bulletin or the host
    // its record.
    case Expect::kFullRun:
      if (!closing) fail("the bulletin did not reach its closing title");
      if (!complete) fail("no complete record written back");
      break;
    case Expect::kEnds:
      if (!whole && !asFed) fail("the record is neither whole nor as fed");
      break;
    case Expect::kEndsAsFed:
      if (!asFed) fail("the record was changed, though the door refused it");
      break;
    case Expect::kDropFileRun:
      if (!closing) fail("the bulletin did not reach its closing title");
      // A drop file run needs the title and, like the case below, an unchanged run directory.
      [[fallthrough]];
    case Expect::kDropFileEnds:
      if (!runAsFed) fail("the run directory was changed: drop files are only read");
      break;
  }
  return r;
}

// Runs a table on six threads and reports it in table order. Case i gets node firstNode + i, so
// cases running side by side have different nodes; the tables start at least 50 apart, and a table
// that grows past the next one's start would share its numbers.
void RunTable(const std::string& reader, const std::string& test, const std::vector<Case>& cases, int firstNode) {
  // Sized before the threads start. Each worker writes only the slots whose index it drew, so the
  // vector needs no lock as long as it is not resized.
  std::vector<Result> results(cases.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 6; ++w)
    workers.emplace_back([&] {
      // next++ is atomic and gives the old value, so each index goes to exactly one worker. A
      // worker ends when it draws an index past the table; with fewer cases than workers, some end
      // at once.
      for (std::size_t i; (i = next++) < cases.size();) results[i] = RunCase(cases[i], firstNode + static_cast<int>(i));
    });
  // All results must be in before they are read below, and the threads hold references to this
  // function's locals and to the caller's table.
  for (auto& t : workers) t.join();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A trace belongs to the thread that sets it, so the failures are added here, on the same
    // thread, and each one names its reader and case.
    SCOPED_TRACE(reader + ": " + cases[i].name);
    std::printf("bad-input: | %s | %s | %s | %s |\n", reader.c_str(), cases[i].name.c_str(),
                results[i].happened.c_str(), test.c_str());
    for (const auto& f : results[i].failures) ADD_FAILURE() << f;
  }
  // Pushes out the rows at the end of each table, since stdout may be held in a buffer when it
  // goes to a pipe or file.
  std::fflush(stdout);
}

// Writes bytes over one of the rig's files (relative to its directory).
auto Put(const std::string& relative, std::string bytes) {
  // Copies are captured, because the feed is called later from a worker, when the arguments of
  // this call are gone.
  return [relative, bytes](e2e::ViewerRig& rig, e2e::DoorOptions&) { rig.Dir().Write(relative, bytes); };
}
// Works on a file or a whole directory, and a name that is not there is no error.
auto Remove(const std::string& relative) {
  return [relative](e2e::ViewerRig& rig, e2e::DoorOptions&) { std::filesystem::remove_all(rig.Dir() / relative); };
}
// Keeps the first n bytes of a file, or pads it with junk to n.
auto Resize(const std::string& relative, std::size_t n, unsigned seed = 1) {
  // Cutting and padding share one size: for a record of 2363 bytes, 2362 drops the last byte and
  // 7363 keeps all of it and adds 5000 random bytes. A size equal to the file's changes nothing.
  return [relative, n, seed](e2e::ViewerRig& rig, e2e::DoorOptions&) {
    std::string bytes = rig.Dir().Read(relative);
    bytes = n <= bytes.size() ? bytes.substr(0, n) : bytes + Random(n - bytes.size(), seed);
    rig.Dir().Write(relative, bytes);
  };
}
// Keeps the file's length, so a reader's size check passes and the damage reaches the fields
// themselves.
auto AllBytes(const std::string& relative, char value) {
  return [relative, value](e2e::ViewerRig& rig, e2e::DoorOptions&) {
    rig.Dir().Write(relative, std::string(rig.Dir().Read(relative).size(), value));
  };
}
// A news file with these three header lines and a few bulletin lines.
std::string News(const std::string& top, const std::string& centre, const std::string& step,
                 const std::string& body = "one\r\n~\r\ntwo\r\n") {
  // Each header line gets its CR LF here, while the body must bring its own line ends. The default
  // body has a line with "~", the page break, so it makes two pages.
  return top + "\r\n" + centre + "\r\n" + step + "\r\n" + body;
}

TEST(BadInputTest, HostFiles) {
  const std::string t = "BadInputTest.HostFiles";
  // A record that is missing or too short must be left as it was. One with junk after it must give
  // a full run, and as that demands the exact record size, the 7363-byte file has to come back
  // without its tail. MOXRUN.CFG may be missing, short or random without costing the caller the
  // bulletin.
  RunTable("EXITINFO.BBS / CONFIG.RA / LIMITS.RA / MOXRUN.CFG", t,
           {
               {"EXITINFO.BBS missing", Remove("run/EXITINFO.BBS"), Expect::kEndsAsFed},
               {"EXITINFO.BBS empty", Put("run/EXITINFO.BBS", ""), Expect::kEndsAsFed},
               {"EXITINFO.BBS cut to 100 bytes", Resize("run/EXITINFO.BBS", 100), Expect::kEndsAsFed},
               {"EXITINFO.BBS one byte short (2362)", Resize("run/EXITINFO.BBS", 2362), Expect::kEndsAsFed},
               {"EXITINFO.BBS with 5000 bytes of junk after the record", Resize("run/EXITINFO.BBS", 7363)},
               {"EXITINFO.BBS a directory",
                [](e2e::ViewerRig& rig, e2e::DoorOptions&) {
                  // The file has to go first: create_directory fails where a file of that name
                  // stands.
                  std::filesystem::remove(rig.Run() / "EXITINFO.BBS");
                  std::filesystem::create_directory(rig.Run() / "EXITINFO.BBS");
                },
                Expect::kEndsAsFed},
               {"EXITINFO.BBS every byte 0xFF (lengths past their fields, status page 255, speed 65535)",
                AllBytes("run/EXITINFO.BBS", '\xff'), Expect::kEnds},
               {"EXITINFO.BBS random bytes", Put("run/EXITINFO.BBS", Random(2363, 7)), Expect::kEnds},
               {"CONFIG.RA missing", Remove("ra/CONFIG.RA"), Expect::kEnds},
               {"CONFIG.RA cut to 1000 bytes", Resize("ra/CONFIG.RA", 1000), Expect::kEnds},
               {"CONFIG.RA every byte 0xFF (paths of 255 bytes 0xFF, timeouts 65535)", AllBytes("ra/CONFIG.RA", '\xff'),
                Expect::kEnds},
               {"CONFIG.RA random bytes", Put("ra/CONFIG.RA", Random(6331, 8)), Expect::kEnds},
               {"CONFIG.RA with 10000 bytes of junk after the record", Resize("ra/CONFIG.RA", 16331)},
               {"LIMITS.RA missing", Remove("ra/LIMITS.RA"), Expect::kEnds},
               {"LIMITS.RA empty", Put("ra/LIMITS.RA", ""), Expect::kEnds},
               {"LIMITS.RA random bytes, 8000", Put("ra/LIMITS.RA", Random(8000, 9)), Expect::kEnds},
               {"MOXRUN.CFG missing", Remove("ra/MOXRUN.CFG")},
               {"MOXRUN.CFG cut to 50 bytes", Resize("ra/MOXRUN.CFG", 50)},
               {"MOXRUN.CFG random bytes", Put("ra/MOXRUN.CFG", Random(1600, 10))},
           },
           100);
}

TEST(BadInputTest, AreaAndNodeFiles) {
  const std::string t = "BadInputTest.AreaAndNodeFiles";
  // Bulletin lines that make the door read the area names and the other
  // nodes' files while it shows them.
  const std::string codes = News("3", "40", "0",
                                 "@FILEAREA@ @MSGAREA@ @FILEGROUP@ @MSGGROUP@\r\n"
                                 "@USERON1NAME@ @USERON2CITY20@ @USERON3STATUS@ @USERON10BAUD@\r\n"
                                 "@USERON1DOING@ @USERON2DOING@ @USERON3DOING@\r\n~\r\nend\r\n");
  // Builds a feed that writes the bulletin with the codes and then the listed files. The bulletin
  // is written even for an empty list, since without the codes the door would have no reason to
  // read these files.
  auto with = [codes](std::vector<std::pair<std::string, std::string>> files) {
    return [codes, files](e2e::ViewerRig& rig, e2e::DoorOptions&) {
      rig.Dir().Write("news/moxnews.txt", codes);
      for (const auto& [name, bytes] : files) rig.Dir().Write(name, bytes);
    };
  };
  // Three index entries of two bytes each, 0xFFFF = 65535. The files.RA fed with them is only 168
  // bytes, one record long, so every entry points far past its end.
  const std::string rdxPastTheEnd("\xff\xff\xff\xff\xff\xff", 6);
  // No row names an expectation, so each must be a full run: damage in area and node files may
  // spoil what a code shows, but not stop the bulletin. The sizes are multiples of a record where
  // whole records are meant; 214 * 20 + 100 = 4380 bytes leaves a partial one at the end.
  RunTable(
      "area files, USERON.BBS, other nodes' USERDOES.n", t,
      {
          {"none of them present", with({})},
          {"every index naming record 65535", with({{"ra/files.rdx", rdxPastTheEnd},
                                                    {"ra/FGROUP.RDX", rdxPastTheEnd},
                                                    {"ra/MESSAGES.RDX", rdxPastTheEnd},
                                                    {"ra/MGROUPS.RDX", rdxPastTheEnd},
                                                    {"ra/files.RA", Random(168, 20)}})},
          {"indexes of one byte, area files of random bytes", with({{"ra/files.rdx", "\x01"},
                                                                    {"ra/FGROUP.RDX", "\x01"},
                                                                    {"ra/MESSAGES.RDX", "\x01"},
                                                                    {"ra/MGROUPS.RDX", "\x01"},
                                                                    {"ra/files.RA", Random(1000, 21)},
                                                                    {"ra/FGROUPS.RA", Random(1000, 22)},
                                                                    {"ra/MESSAGES.RA", Random(1000, 23)},
                                                                    {"ra/MGROUPS.RA", Random(1000, 24)}})},
          {"area records of every byte 0xFF", with({{"ra/files.RA", std::string(168 * 3, '\xff')},
                                                    {"ra/FGROUPS.RA", std::string(153 * 3, '\xff')},
                                                    {"ra/MESSAGES.RA", std::string(224 * 3, '\xff')},
                                                    {"ra/MGROUPS.RA", std::string(153 * 3, '\xff')}})},
          {"USERON.BBS of one byte", with({{"ra/USERON.BBS", "\x05"}})},
          {"USERON.BBS of random bytes, 20 records and a piece", with({{"ra/USERON.BBS", Random(214 * 20 + 100, 25)}})},
          {"USERON.BBS of every byte 0xFF", with({{"ra/USERON.BBS", std::string(214 * 10, '\xff')}})},
          {"USERON.BBS a directory",
           [with](e2e::ViewerRig& rig, e2e::DoorOptions& o) {
             // Calls the plain feed first for the bulletin, then adds the directory in place of
             // the file.
             with({})(rig, o);
             std::filesystem::create_directory(rig.Ra() / "USERON.BBS");
           }},
          {"other nodes' USERDOES.n: empty, 1 MiB of one line, random bytes",
           with({{"ra/USERON.BBS", std::string(214 * 3, '\x01')},
                 {"ra/USERDOES.2", ""},
                 {"ra/USERDOES.3", std::string(1 << 20, 'd')},
                 {"ra/USERDOES.4", Random(5000, 26)}})},
      },
      150);
}

TEST(BadInputTest, NewsFile) {
  const std::string t = "BadInputTest.NewsFile";
  std::string longLine(100000, 'x');
  std::string manyBreaks;
  for (int i = 0; i < 40; ++i) manyBreaks += "~\r\n";
  // A file that cannot be read as one ends the door with exit code 1, but an empty or malformed
  // one must still give a full run. For the step delay, 60000 * 60000 = 3600000000, past the
  // signed 32-bit limit of 2147483647, and the run must nevertheless end within the 40 s.
  RunTable("news file moxnews.txt", t,
           {
               {"missing", Remove("news/moxnews.txt"), Expect::kEnds, 1},
               {"a directory of that name",
                [](e2e::ViewerRig& rig, e2e::DoorOptions&) {
                  std::filesystem::remove(rig.News() / "moxnews.txt");
                  std::filesystem::create_directory(rig.News() / "moxnews.txt");
                },
                Expect::kEnds, 1},
               {"empty", Put("news/moxnews.txt", "")},
               {"header lines only, no line end after the last", Put("news/moxnews.txt", "3\r\n40\r\n2")},
               {"header lines not numbers", Put("news/moxnews.txt", News("top", "middle", "slow"))},
               {"header numbers negative", Put("news/moxnews.txt", News("-30000", "-30000", "-5"))},
               {"header numbers past 32 bits", Put("news/moxnews.txt", News("99999999999", "99999999999", "0"))},
               {"step delay 60000 (its square overflows 32 bits)", Put("news/moxnews.txt", News("3", "40", "60000"))},
               {"a bulletin line of 100000 bytes",
                Put("news/moxnews.txt", News("3", "40", "0", longLine + "\r\n~\r\nend\r\n"))},
               {"100000 bytes with no line end at all", Put("news/moxnews.txt", longLine)},
               {"40 page breaks in a row", Put("news/moxnews.txt", News("3", "40", "0", manyBreaks))},
               {"Ctrl-Z in the middle",
                Put("news/moxnews.txt", News("3", "40", "0", "shown\r\n\x1ahidden\r\n~\r\nhidden\r\n"))},
               {"LF line ends only", Put("news/moxnews.txt", "3\n40\n0\none\n~\ntwo\n")},
               {"CR line ends only", Put("news/moxnews.txt", "3\r40\r0\rone\r~\rtwo\r")},
               {"NUL bytes and control characters in lines",
                Put("news/moxnews.txt",
                    News("3", "40", "0", std::string("a\0b\x07\x08\x0c\x1b[2J\x1b[999;999H", 16) + "\r\n"))},
               {"64 KiB of random bytes", Put("news/moxnews.txt", Random(65536, 11))},
               {"@-codes and colour codes half written",
                Put("news/moxnews.txt", News("3", "40", "0", "@X\r\n@X4\r\n@\r\n@@@@\r\n@USER\r\n@X@X@X\r\n"))},
           },
           200);
}

TEST(BadInputTest, PromptFiles) {
  const std::string t = "BadInputTest.PromptFiles";
  // The header promises 100000 frames while the file holds 600, so both the promised count and the
  // real one are past the 500 that the case's name gives as kept.
  std::string manyFrames = "100000 Y x 0 1\r\n";
  for (int i = 0; i < 600; ++i) manyFrames += "frame " + std::to_string(i) + "\r\n";
  // In a header line the first field is the frame count, the fourth the speed and the fifth the
  // column; the number cases put their extremes there. Every row demands a full run, so an
  // unusable prompt file, or none, may not keep the caller from the closing title.
  RunTable(
      "prompt files ENTER*.ANS", t,
      {
          {"none in the directory", Remove("prompts/ENTER1.ANS")},
          {"empty", Put("prompts/ENTER1.ANS", "")},
          {"header only, no frames", Put("prompts/ENTER1.ANS", "3 Y x 1 10\r\n")},
          {"header not numbers", Put("prompts/ENTER1.ANS", "lots Yes fast left\r\nframe\r\n")},
          {"frame count 0 with frames", Put("prompts/ENTER1.ANS", "0 Y x 1 10\r\nframe\r\nframe\r\n")},
          {"frame count negative", Put("prompts/ENTER1.ANS", "-7 Y x 1 10\r\nframe\r\n")},
          {"frame count 100000, 600 frames (past the 500 kept)", Put("prompts/ENTER1.ANS", manyFrames)},
          {"speed 2147483647 (speed + 1 and its five times overflow)",
           Put("prompts/ENTER1.ANS", "2 N x 2147483647 10\r\na\r\nb\r\n")},
          {"column 2147483647 and -2147483648", Put("prompts/ENTER1.ANS", "2 N x 0 -2147483648\r\na\r\nb\r\n")},
          {"a frame of 100000 bytes", Put("prompts/ENTER1.ANS", "1 Y x 0 10\r\n" + std::string(100000, 'f') + "\r\n")},
          {"random bytes", Put("prompts/ENTER1.ANS", Random(8192, 12))},
          {"a directory named ENTER9.ANS beside the file",
           [](e2e::ViewerRig& rig, e2e::DoorOptions&) {
             std::filesystem::create_directory(rig.Prompts() / "ENTER9.ANS");
           }},
          {"only a directory named ENTER1.ANS",
           [](e2e::ViewerRig& rig, e2e::DoorOptions&) {
             std::filesystem::remove(rig.Prompts() / "ENTER1.ANS");
             std::filesystem::create_directory(rig.Prompts() / "ENTER1.ANS");
           }},
          {"600 prompt files",
           [](e2e::ViewerRig& rig, e2e::DoorOptions&) {
             // Makes ENTER0.ANS to ENTER599.ANS, so the name ENTER1.ANS that the other cases
             // damage is among them.
             for (int i = 0; i < 600; ++i) rig.WritePrompt("ENTER" + std::to_string(i) + ".ANS", 0, 2);
           }},
      },
      300);
}

TEST(BadInputTest, HeaderScreen) {
  const std::string t = "BadInputTest.HeaderScreen";
  std::string escapes;
  // Each round gives one finished cursor move and then an ESC [ with no end, which the next
  // round's ESC interrupts. The numbers grow with i: round 1 asks for row 7919 and column 104729,
  // round 1999 for row 15830081 and column 209353271.
  for (int i = 0; i < 2000; ++i)
    escapes += "\x1b[" + std::to_string(i * 7919) + ";" + std::to_string(i * 104729) + "H\x1b[";
  // Every row is a full run: the viewer must do without a header screen and survive one that no
  // terminal could follow.
  RunTable("header screen moxnews.ans", t,
           {
               {"missing", Remove("news/moxnews.ans")},
               {"empty", Put("news/moxnews.ans", "")},
               {"a directory of that name",
                [](e2e::ViewerRig& rig, e2e::DoorOptions&) {
                  std::filesystem::remove(rig.News() / "moxnews.ans");
                  std::filesystem::create_directory(rig.News() / "moxnews.ans");
                }},
               {"256 KiB of random bytes", Put("news/moxnews.ans", Random(262144, 13))},
               {"one line of 200000 bytes", Put("news/moxnews.ans", std::string(200000, 'A'))},
               {"ANSI sequences with huge, many and unfinished parameters",
                Put("news/moxnews.ans", escapes + std::string(500, ';') + "\x1b[")},
               {"cursor saves without restores and the reverse",
                Put("news/moxnews.ans", std::string(3000, 's') + "\x1b[s\x1b[s\x1b[u\x1b[u\x1b[u")},
           },
           400);
}

TEST(BadInputTest, CallerBytes) {
  const std::string t = "BadInputTest.CallerBytes";
  // These cases leave files and options as the rig made them; their input is callerSends, sent
  // once the door has started.
  auto nothing = [](e2e::ViewerRig&, e2e::DoorOptions&) {};
  // All are full runs, since the Enters that follow must still bring the caller to the closing
  // title. The string with a NUL in it is built with its length, 5, because the constructor
  // without a length would stop at the NUL.
  RunTable("the caller's bytes", t,
           {
               {"16 KiB of random bytes at once", nothing, Expect::kFullRun, 0, Random(16384, 14)},
               {"a lone ESC, ESC [, NUL and 224", nothing, Expect::kFullRun, 0, std::string("\x1b\x1b[\0\xe0", 5)},
               {"cursor and function key sequences of every kind", nothing, Expect::kFullRun, 0,
                "\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[K\x1b[1~\x1b[15~\x1bOP\x1b[Z\x1bx"},
               {"Ctrl-O (who is online) twenty times", nothing, Expect::kFullRun, 0, std::string(20, '\x0f')},
               {"DEL 200 times (a new prompt each time)", nothing, Expect::kFullRun, 0, std::string(200, '\x7f')},
               {"100 KiB of one letter", nothing, Expect::kFullRun, 0, std::string(102400, 'x')},
           },
           500);
}

TEST(BadInputTest, CommandLine) {
  const std::string t = "BadInputTest.CommandLine";
  // Replaces the whole argument list. A parameter that is exactly NEWS stands for the rig's news
  // directory, whose path is not known when the table is written.
  auto args = [](std::vector<std::string> a) {
    return [a](e2e::ViewerRig&, e2e::DoorOptions& o) {
      // A copy, taken before the next line overwrites the list it comes from. It relies on the rig
      // putting the news directory last.
      const std::string news = o.args.back();
      o.args = a;
      for (auto& s : o.args)
        if (s == "NEWS") s = news;
    };
  };
  // Three good parameters, 300 unknown ones and the news directory make the 304 of the case's
  // name. With the directory last, the door has to get through all the others to find it.
  std::vector<std::string> many = {"/B19200", "/P1", "/N1"};
  for (int i = 0; i < 300; ++i) many.push_back("/X" + std::to_string(i));
  many.push_back("NEWS");
  // The help screen cases must not touch the record. A news directory that cannot be used ends
  // with exit code 1, while parameters that are merely long, many or unknown must not prevent a
  // full run.
  RunTable("the command line", t,
           {
               {"no parameters (help screen)", args({}), Expect::kEndsAsFed},
               {"/? among good parameters (help screen)", args({"/B19200", "/P1", "/?", "NEWS"}), Expect::kEndsAsFed},
               {"speed not a number: /Bfast", args({"/Bfast", "/P1", "/N1", "NEWS"}), Expect::kEnds},
               {"port 0: /P0", args({"/B19200", "/P0", "/N1", "NEWS"}), Expect::kEnds},
               {"port 99999: /P99999", args({"/B19200", "/P99999", "/N1", "NEWS"}), Expect::kEnds},
               {"node 99999999 and node -5", args({"/B19200", "/P1", "/N99999999", "/N-5", "NEWS"}), Expect::kEnds},
               {"a parameter of 5000 bytes", args({"/B19200", "/P1", "/N1", "/T=" + std::string(5000, 'd'), "NEWS"})},
               {"/T= naming a directory that does not exist", args({"/B19200", "/P1", "/N1", "/T=/no/such/dir"}),
                Expect::kEnds, 1},
               {"/T= of 300 bytes", args({"/B19200", "/P1", "/N1", "/T=/" + std::string(300, 'n')}), Expect::kEnds, 1},
               {"304 parameters", args(many)},
               {"bytes 0x80-0xFF and control characters in parameters",
                args({"/B19200", "/P1", "/N1", "\x01\x1b[2J\xff\xfe", "NEWS"})},
           },
           600);
}

// Files that are no files, or that never end: a FIFO opened the usual way
// would hang the door until something writes to it, a device or a sparse
// terabyte would keep it reading for ever.
TEST(BadInputTest, FilesThatAreNoFilesOrNeverEnd) {
  const std::string t = "BadInputTest.FilesThatAreNoFilesOrNeverEnd";
  auto fifo = [](std::string relative) {
    return [relative](e2e::ViewerRig& rig, e2e::DoorOptions&) {
      // mkfifo fails on a name that exists, so the rig's file goes first.
      std::filesystem::remove_all(rig.Dir() / relative);
      // ASSERT_EQ leaves only this lambda: a failed mkfifo is reported, but the case itself still
      // runs.
      ASSERT_EQ(::mkfifo((rig.Dir() / relative).c_str(), 0644), 0);
    };
  };
  auto link = [](std::string relative, std::string target) {
    return [relative, target](e2e::ViewerRig& rig, e2e::DoorOptions&) {
      std::filesystem::remove_all(rig.Dir() / relative);
      // The target is the first argument and the new link the second.
      std::filesystem::create_symlink(target, rig.Dir() / relative);
    };
  };
  auto terabyte = [](std::string relative) {
    return [relative](e2e::ViewerRig& rig, e2e::DoorOptions&) {
      std::filesystem::remove_all(rig.Dir() / relative);
      // resize_file needs an existing file, hence the empty one first. Growing it to 1 << 40 =
      // 1099511627776 bytes adds only zeros, which take no disk space on a file system with sparse
      // files.
      rig.Dir().Write(relative, "");
      std::filesystem::resize_file(rig.Dir() / relative, 1ull << 40);
    };
  };
  // The record, moved aside and linked back: read through the link, never
  // written through it.
  auto linkedRecord = [](e2e::ViewerRig& rig, e2e::DoorOptions&) {
    // The rename both keeps the good record and frees its name for the link.
    std::filesystem::rename(rig.Run() / "EXITINFO.BBS", rig.Dir() / "elsewhere.bbs");
    std::filesystem::create_symlink(rig.Dir() / "elsewhere.bbs", rig.Run() / "EXITINFO.BBS");
  };
  // The exit codes differ with what went wrong: 1 when the news file is no regular file, 5 when
  // MOXRUN.CFG cannot be created, 100 for a file of a terabyte. A header or prompt file that is a
  // FIFO is passed over, and the run is a full one.
  RunTable("files that are no files or never end", t,
           {
               {"EXITINFO.BBS a FIFO", fifo("run/EXITINFO.BBS"), Expect::kEndsAsFed},
               {"CONFIG.RA a FIFO", fifo("ra/CONFIG.RA"), Expect::kEnds},
               {"LIMITS.RA a FIFO", fifo("ra/LIMITS.RA"), Expect::kEnds},
               {"MOXRUN.CFG a FIFO (it cannot be created in its place)", fifo("ra/MOXRUN.CFG"), Expect::kEndsAsFed, 5},
               {"the news file a FIFO", fifo("news/moxnews.txt"), Expect::kEnds, 1},
               {"the news file a link to /dev/zero", link("news/moxnews.txt", "/dev/zero"), Expect::kEnds, 1},
               {"the news file a sparse terabyte of NULs", terabyte("news/moxnews.txt"), Expect::kEndsAsFed, 100},
               {"the header screen a FIFO", fifo("news/moxnews.ans")},
               {"the prompt file a FIFO", fifo("prompts/ENTER1.ANS")},
               {"the prompt file a sparse terabyte of NULs", terabyte("prompts/ENTER1.ANS"), Expect::kEndsAsFed, 100},
               {"the node activity file a FIFO",
                [fifo](e2e::ViewerRig& rig, e2e::DoorOptions& o) {
                  // The file's name holds the node number, which exists only once RunTable has
                  // built the rig, so the FIFO feed is made and called here. As the eleventh row
                  // of a table starting at 900, this case makes ra/USERDOES.910.
                  fifo("ra/USERDOES." + std::to_string(rig.Node()))(rig, o);
                }},
               {"EXITINFO.BBS a link to a file elsewhere", linkedRecord, Expect::kEndsAsFed},
           },
           900);
}

// The drop files of other hosts in the door's directory, in place of
// EXITINFO.BBS; the command line gives only the news directory. DOOR32.SYS
// names the test's socket (descriptor 3) as its line.
const std::vector<std::string> kDoor32Lines = {"1",      "3",  "19200", "Some BBS", "1", "John Smith",
                                               "Johnny", "20", "60",    "1",        "1"};

// Puts a drop file in place of EXITINFO.BBS. The rig's arguments are replaced as a whole, so
// speed, port and node no longer come from the command line; extraArgs follow the news directory.
// With withRa false, RA is taken out of the environment as well.
auto Drop(const std::string& name, std::string text, bool withRa = true, std::vector<std::string> extraArgs = {}) {
  return [name, text, withRa, extraArgs](e2e::ViewerRig& rig, e2e::DoorOptions& o) {
    std::filesystem::remove(rig.Run() / "EXITINFO.BBS");
    rig.Dir().Write("run/" + name, text);
    o.args = {"/T=" + rig.News().string()};
    o.args.insert(o.args.end(), extraArgs.begin(), extraArgs.end());
    if (!withRa) DropEnv(o, "RA");
  };
}
// The drop file's lines with one of them replaced. Lines count from 1: Door32With(2, "99") changes
// the descriptor and Door32With(9, "0") the minutes left.
std::string Door32With(int line, const std::string& value) {
  return ComposeDropFile(kDoor32Lines, {{line, value}}, 11);
}

TEST(BadInputTest, DropFiles) {
  const std::string t = "BadInputTest.DropFiles";
  const std::string door32 = ComposeDropFile(kDoor32Lines, {}, 11);
  // Built from no base lines, only from the numbered ones, and ended after 20 lines where the 0xFF
  // case below writes 52. The blanks around the numbers are part of the input.
  const std::string doorSysCut =
      ComposeDropFile({}, {{1, "COM1:"}, {2, " 19200 "}, {4, " 1 "}, {10, "John Smith"}, {15, " 20"}, {19, "60 "}}, 20);
  const std::string dorInfo = ComposeDropFile(
      {"Board", "Sys", "Op", "COM1", "fast BAUD,N,8,1", "0", "JOHN", "SMITH", "Springfield", "1", "20", "60"}, {}, 12);
  // Names the directory outright with /D=, so the door meets it as the drop file itself and not in
  // a search.
  const auto dirNamed = [](e2e::ViewerRig& rig, e2e::DoorOptions& o) {
    std::filesystem::remove(rig.Run() / "EXITINFO.BBS");
    std::filesystem::create_directories(rig.Run() / "DOOR32.SYS");
    o.args = {"/D=" + (rig.Run() / "DOOR32.SYS").string(), "/T=" + rig.News().string()};
  };
  // No row gives an exit code, so even a drop file that is refused must end in exit 0. All rows
  // also require the run directory to stay as fed, which covers both the drop file and a newly
  // written EXITINFO.BBS.
  RunTable(
      "DOOR32.SYS / DOOR.SYS / DORINFO<n>.DEF", t,
      {
          {"DOOR32.SYS whole, with the host's RA files", Drop("DOOR32.SYS", door32), Expect::kDropFileRun},
          {"DOOR32.SYS whole, no RA, no CONFIG.RA (on defaults)", Drop("DOOR32.SYS", door32, false),
           Expect::kDropFileRun},
          {"DOOR32.SYS with LF line ends, in lower case",
           Drop("door32.sys", ComposeDropFile(kDoor32Lines, {}, 11, "\n")), Expect::kDropFileRun},
          {"DOOR32.SYS cut after the handle", Drop("DOOR32.SYS", "1\r\n3\r\n"), Expect::kDropFileRun},
          {"DOOR32.SYS empty (no line named)", Drop("DOOR32.SYS", ""), Expect::kDropFileEnds},
          {"DOOR32.SYS comm type 7", Drop("DOOR32.SYS", Door32With(1, "7")), Expect::kDropFileEnds},
          {"DOOR32.SYS a handle that is no open descriptor (99)", Drop("DOOR32.SYS", Door32With(2, "99")),
           Expect::kDropFileEnds},
          {"DOOR32.SYS a handle past 32 bits", Drop("DOOR32.SYS", Door32With(2, "99999999999")), Expect::kDropFileEnds},
          {"DOOR32.SYS speed -1, security 99999, node -3",
           Drop("DOOR32.SYS", ComposeDropFile(kDoor32Lines, {{3, "-1"}, {8, "99999"}, {11, "-3"}}, 11)),
           Expect::kDropFileRun},
          {"DOOR32.SYS minutes left 99999999999 (past 32 bits)", Drop("DOOR32.SYS", Door32With(9, "99999999999")),
           Expect::kDropFileRun},
          {"DOOR32.SYS no minutes left (time limit at once)", Drop("DOOR32.SYS", Door32With(9, "0")),
           Expect::kDropFileEnds},
          {"DOOR32.SYS random bytes, 4000", Drop("DOOR32.SYS", Random(4000, 21)), Expect::kDropFileEnds},
          {"DOOR32.SYS good lines, then 1 MiB of one letter", Drop("DOOR32.SYS", door32 + std::string(1 << 20, 'x')),
           Expect::kDropFileRun},
          {"DOOR32.SYS a first line of 1 MiB", Drop("DOOR32.SYS", std::string(1 << 20, '1') + "\r\n" + door32),
           Expect::kDropFileEnds},
          {"DOOR32.SYS NUL bytes and escapes in the names",
           Drop("DOOR32.SYS", Door32With(6, std::string("J\0hn \x1b[2J\x1b[5m", 12))), Expect::kDropFileRun},
          {"/D= naming a directory called DOOR32.SYS", dirNamed, Expect::kDropFileEnds},
          {"DOOR.SYS blanks around every number, two-thirds cut", Drop("DOOR.SYS", doorSysCut), Expect::kDropFileRun},
          {"DOOR.SYS of 52 lines of bytes 0xFF",
           Drop("DOOR.SYS", ComposeDropFile(std::vector<std::string>(52, std::string(80, '\xff')), {}, 52)),
           Expect::kDropFileEnds},
          {"DORINFO1.DEF a speed that is no number", Drop("DORINFO1.DEF", dorInfo), Expect::kDropFileRun},
          {"DORINFO1.DEF only CRs, no LF", Drop("DORINFO1.DEF", std::string(5000, '\r')), Expect::kDropFileEnds},
          {"/D= naming a file no reader knows", Drop("chain.txt", door32, true, {"/D=chain.txt"}),
           Expect::kDropFileEnds},
          {"/D= of 300 bytes", Drop("DOOR32.SYS", door32, true, {"/D=/" + std::string(300, 'd')}),
           Expect::kDropFileEnds},
          {"DUDAZIR_DROPFILE a directory that does not exist",
           [&door32](e2e::ViewerRig& rig, e2e::DoorOptions& o) {
             // A good drop file lies in the run directory while the variable points elsewhere.
             // door32 is captured by reference, which holds because RunTable joins its workers
             // before it returns.
             Drop("DOOR32.SYS", door32)(rig, o);
             SetEnv(o, "DUDAZIR_DROPFILE", "/no/such/node");
           },
           Expect::kDropFileEnds},
      },
      800);
}

TEST(BadInputTest, Environment) {
  const std::string t = "BadInputTest.Environment";
  // For values known when the table is written; rows that need one of the rig's paths use a lambda
  // of their own.
  auto env = [](std::string key, std::string value) {
    return [key, value](e2e::ViewerRig&, e2e::DoorOptions& o) { SetEnv(o, key, value); };
  };
  // Wrong PROMPTS values must still give a full run, while a wrong RA, line or console need only
  // end with exit 0 and a record that is whole or as fed.
  RunTable("environment values", t,
           {
               {"RA not given", [](e2e::ViewerRig&, e2e::DoorOptions& o) { DropEnv(o, "RA"); }, Expect::kEnds},
               {"RA naming a file, not a directory",
                [](e2e::ViewerRig& rig, e2e::DoorOptions& o) { SetEnv(o, "RA", (rig.Ra() / "CONFIG.RA").string()); },
                Expect::kEnds},
               {"RA of 4000 bytes", env("RA", "/" + std::string(4000, 'r')), Expect::kEnds},
               {"PROMPTS not given", [](e2e::ViewerRig&, e2e::DoorOptions& o) { DropEnv(o, "PROMPTS"); }},
               {"PROMPTS without its trailing separator",
                [](e2e::ViewerRig& rig, e2e::DoorOptions& o) { SetEnv(o, "PROMPTS", rig.Prompts().string()); }},
               {"PROMPTS of 4000 bytes", env("PROMPTS", "/" + std::string(4000, 'p') + "/")},
               {"PROMPTS with wildcards and control bytes", env("PROMPTS", "/*/?/\x01\x1b[2J/")},
               {"DUDAZIR_LINE fd:abc", env("DUDAZIR_LINE", "fd:abc"), Expect::kEnds},
               {"DUDAZIR_LINE fd:99 (not open)", env("DUDAZIR_LINE", "fd:99"), Expect::kEnds},
               {"DUDAZIR_LINE a path that does not exist", env("DUDAZIR_LINE", "/no/such/line"), Expect::kEnds},
               {"DUDAZIR_LINE a plain file",
                [](e2e::ViewerRig& rig, e2e::DoorOptions& o) {
                  // An ordinary file that exists and opens, but has no caller at its other end.
                  SetEnv(o, "DUDAZIR_LINE", (rig.Ra() / "LIMITS.RA").string());
                },
                Expect::kEnds},
               {"DUDAZIR_CONSOLE a path that does not exist", env("DUDAZIR_CONSOLE", "/no/such/tty"), Expect::kEnds},
           },
           700);
}

}  // namespace

}  // namespace dudazir
