// The kit as a door author has it: this build installed into a scratch
// prefix (cmake --install), and doors built on what was installed only.
//
// - A door with globals named like every variable the kit's archives define
//   (the names read from them with nm), and a util/short_string.h of its own
//   on its include path, builds against the installed face and links both
//   with the shared system libraries and with every library static
//   (pkg-config --static), and runs for a caller.
// - Every symbol the archives define is the kit's own (namespace dudazir, or
//   the C face's dz_), or one the compiler and the standard library make.
// - The time bank door in C builds with a C compiler in C99 against the
//   installed C face, and serves a caller on a socket line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_harness.h"

namespace dudazir {

namespace {

namespace fs = std::filesystem;

using e2e::Quoted;
using e2e::Shell;

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// --- What namespace a mangled name belongs to (the Itanium C++ ABI) ---

// Skips a thunk's call offset: "h" number "_", or "v" number "_" number "_".
void SkipCallOffset(std::string_view& e) {
  const int parts = e.starts_with("v") ? 2 : 1;
  for (int i = 0; i < parts; ++i) {
    const std::size_t end = e.find('_');
    e.remove_prefix(end == std::string_view::npos ? e.size() : end + 1);
  }
}

// The first scope of an encoding: "dudazir", "std", "__gnu_cxx", "" for the
// global namespace, "?" when it cannot be told.
std::string ScopeOf(std::string_view e) {
  while (!e.empty()) {
    if (e.starts_with("L") || e.starts_with("Z")) {  // internal linkage; a local entity (its function decides)
      e.remove_prefix(1);
    } else if (e.starts_with("N")) {  // a nested name: its first component decides
      e.remove_prefix(1);
      while (!e.empty() && std::string_view("rVKRO").find(e[0]) != std::string_view::npos) e.remove_prefix(1);
    } else if (e.starts_with("TV") || e.starts_with("TI") || e.starts_with("TS") || e.starts_with("TT") ||
               e.starts_with("TC") || e.starts_with("TH") || e.starts_with("TW") || e.starts_with("GV") ||
               e.starts_with("GR")) {
      // vtables, typeinfo, VTTs, thread-local wrappers, guard variables,
      // reference temporaries: their object decides. A type with no name of
      // its own (a function type, a pointer to one, int) is the compiler's.
      e.remove_prefix(2);
      while (!e.empty() && std::string_view("PROKVr").find(e[0]) != std::string_view::npos) e.remove_prefix(1);
      if (!e.empty() && (e[0] == 'F' || std::islower(static_cast<unsigned char>(e[0])))) return "std";
    } else if (e.starts_with("Th") || e.starts_with("Tv")) {  // a thunk: its function decides
      e.remove_prefix(1);
      SkipCallOffset(e);
    } else if (e.starts_with("Tc")) {
      e.remove_prefix(2);
      SkipCallOffset(e);
      SkipCallOffset(e);
    } else if (e.starts_with("St") || e.starts_with("Sa") || e.starts_with("Sb") || e.starts_with("Ss") ||
               e.starts_with("Si") || e.starts_with("So") || e.starts_with("Sd")) {
      return "std";
    } else if (std::isdigit(static_cast<unsigned char>(e[0]))) {
      std::size_t len = 0, i = 0;
      while (i < e.size() && std::isdigit(static_cast<unsigned char>(e[i]))) len = len * 10 + (e[i++] - '0');
      return std::string(e.substr(i, len));
    } else if (e.starts_with("nw") || e.starts_with("na") || e.starts_with("dl") || e.starts_with("da")) {
      return "std";  // operator new and delete: <new> defines the placement forms inline
    } else {
      return "?";
    }
  }
  return "?";
}

// Why a symbol an archive defines is none of the kit's business; "" when it is fine.
std::string Stranger(const std::string& symbol) {
  if (symbol.starts_with("_Z")) {
    const std::string scope = ScopeOf(std::string_view(symbol).substr(2));
    if (scope == "dudazir" || scope == "std" || scope == "__gnu_cxx" || scope == "__cxxabiv1") return "";
    return "in scope '" + scope + "'";
  }
  for (std::string_view made : {"dz_", "DW.ref.__gxx_personality_v0", "__odr_asan", "__asan", "___asan", "__ubsan"})
    if (symbol.starts_with(made)) return "";
  return "a plain name";
}

// The names of the variables an archive defines in namespace dudazir, as
// nm -C shows them, each without its scopes.
std::set<std::string> KitVariables(const std::string& nmOutput) {
  std::set<std::string> names;
  std::istringstream in(nmOutput);
  for (std::string line; std::getline(in, line);) {
    // "<address> <type> <name>": data in a section, weak or unique objects.
    const std::size_t a = line.find(' ');
    if (a == std::string::npos || a + 3 > line.size() || line[a + 2] != ' ') continue;
    const char type = line[a + 1];
    if (std::string_view("BDRVuGC").find(type) == std::string_view::npos) continue;
    const std::string name = line.substr(a + 3);
    if (!name.starts_with("dudazir::") || name.find_first_of("( <>") != std::string::npos) continue;
    const std::string last = name.substr(name.rfind("::") + 2);
    if (!last.empty() && (std::isalpha(static_cast<unsigned char>(last[0])) || last[0] == '_')) names.insert(last);
  }
  return names;
}

class InstalledFaceE2eTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new e2e::TempDir;
    std::string out;
    installed_ = Shell("cmake --install " + Quoted(TEST_DOORS_DIR) + " --prefix " + Quoted(Prefix()), &out) == 0;
    if (!installed_) installLog_ = new std::string(out);
  }
  static void TearDownTestSuite() {
    delete scratch_;
    delete installLog_;
    scratch_ = nullptr;
    installLog_ = nullptr;
  }
  void SetUp() override {
    if (Shell("command -v nm && command -v pkg-config && command -v cc") != 0)
      GTEST_SKIP() << "nm, pkg-config or cc is not installed";
    ASSERT_TRUE(installed_) << (installLog_ ? *installLog_ : "");
  }
  static fs::path Prefix() { return scratch_->path() / "prefix"; }
  // The installed archives, wherever the library directory is (lib, or lib/<multiarch>).
  static std::vector<fs::path> Archives() {
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(Prefix() / "lib"))
      if (e.path().extension() == ".a") found.push_back(e.path());
    return found;
  }
  static fs::path PkgConfigDir() {
    for (const auto& e : fs::recursive_directory_iterator(Prefix() / "lib"))
      if (e.path().filename() == "dudazir.pc") return e.path().parent_path();
    return Prefix() / "lib/pkgconfig";
  }
  static std::string PkgConfig(const std::string& args) {
    std::string out;
    Shell("PKG_CONFIG_PATH=" + Quoted(PkgConfigDir()) + " pkg-config " + args, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }

  // A caller on a socket line of a board in dir, for the door at binary.
  static e2e::DoorOptions ForCaller(const fs::path& binary, const e2e::TempDir& board,
                                    std::vector<std::string> extra = {}) {
    e2e::HostSetup setup;
    setup.userName = "Ada Lindqvist";
    setup.logFile = (board / "ra" / "host.log").string();
    e2e::WriteHostFiles(board.path(), board / "ra", setup);
    e2e::DoorOptions o;
    o.binary = binary.string();
    o.args = {"/B19200", "/P1", "/N1"};
    o.args.insert(o.args.end(), extra.begin(), extra.end());
    o.cwd = board.path();
    o.env = {{"RA", (board / "ra").string()}};
    return o;
  }

  static e2e::TempDir* scratch_;
  static bool installed_;
  static std::string* installLog_;
};
e2e::TempDir* InstalledFaceE2eTest::scratch_ = nullptr;
bool InstalledFaceE2eTest::installed_ = false;
std::string* InstalledFaceE2eTest::installLog_ = nullptr;

TEST_F(InstalledFaceE2eTest, TheFaceIsIncludeDudazirAloneAndTheArchives) {
  for (const auto& e : fs::directory_iterator(Prefix() / "include")) {
    SCOPED_TRACE(e.path().string());
    EXPECT_EQ(e.path().filename(), "dudazir") << "one folder of headers, nothing else";
  }
  for (const auto& e : fs::recursive_directory_iterator(Prefix() / "include/dudazir")) {
    SCOPED_TRACE(e.path().string());
    EXPECT_TRUE(e.is_regular_file() && e.path().extension() == ".h");
  }
  EXPECT_FALSE(Archives().empty());
  const std::vector<std::string> cflags = Words(PkgConfig("--cflags dudazir"));
  ASSERT_EQ(cflags.size(), 2u);
  EXPECT_EQ(cflags[0], "-std=c++20");
  EXPECT_EQ(fs::weakly_canonical(cflags[1].substr(2)), fs::weakly_canonical(Prefix() / "include"))
      << "one include path, the prefix's include";
  EXPECT_NE((" " + PkgConfig("--static --libs dudazir") + " ").find(" -ltinfo "), std::string::npos)
      << "a static link of curses needs the terminal database library";
}

TEST_F(InstalledFaceE2eTest, EverySymbolOfTheArchivesIsTheKitsOwn) {
  std::vector<std::string> strangers;
  for (const fs::path& archive : Archives()) {
    std::string out;
    ASSERT_EQ(Shell("nm --defined-only " + Quoted(archive), &out), 0) << out;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      const std::vector<std::string> w = Words(line);
      if (w.size() != 3 || !(std::isupper(static_cast<unsigned char>(w[1][0])) || w[1] == "u")) continue;
      if (const std::string why = Stranger(w[2]); !why.empty())
        strangers.push_back(archive.filename().string() + ": " + w[2] + " (" + why + ")");
    }
  }
  std::sort(strangers.begin(), strangers.end());
  strangers.erase(std::unique(strangers.begin(), strangers.end()), strangers.end());
  std::string listed;
  for (std::size_t i = 0; i < strangers.size() && i < 40; ++i) listed += strangers[i] + "\n";
  EXPECT_TRUE(strangers.empty()) << strangers.size() << " symbols outside the kit's namespace:\n" << listed;
}

// The door every kit variable's name would clash with, were the kit's names global.
TEST_F(InstalledFaceE2eTest, ADoorWithTheKitsNamesAsItsOwnBuildsAndRuns) {
  std::set<std::string> names;
  for (const fs::path& archive : Archives()) {
    std::string out;
    ASSERT_EQ(Shell("nm -C --defined-only " + Quoted(archive), &out), 0) << out;
    for (const std::string& n : KitVariables(out)) names.insert(n);
  }
  // The names the first door authors met as clashes, whether or not the
  // archives still define them as symbols.
  for (const char* n : {"Output", "Input", "Host", "Session", "Sys", "Sysop", "Macro", "LocalScreen", "Program"})
    names.insert(n);
  ASSERT_GT(names.size(), 20u);

  const e2e::TempDir door;
  door.Write("util/short_string.h",
             "// The door's own text type, in the folder the kit once put on its path.\n"
             "#pragma once\nstruct ShortString { int value; };\n");
  std::string globals, sum = "0L";
  for (const std::string& n : names) {
    globals += "long " + n + " = 0;\n";
    sum += " + " + n;
  }
  door.Write("door.cpp", "#include \"util/short_string.h\"\n#include <dudazir/dudazir.h>\n\n" + globals +
                             "\nint main(int argc, char** argv) {\n"
                             "  ShortString own{42};\n"
                             "  dudazir::StartDoor(argc, argv);\n"
                             "  dudazir::ParseCommandLine();\n"
                             "  dudazir::ReadHostFiles();\n"
                             "  dudazir::EmitFormat(\"clash door {} {}\\r\\n\", own.value, " +
                             sum +
                             ");\n"
                             "  dudazir::CloseSession();\n"
                             "  dudazir::EndProgram(0);\n"
                             "}\n");
  const std::string source = Quoted(door / "door.cpp"), own = "-I" + Quoted(door.path());
  // An author's strictest warnings find nothing in the kit's headers.
  const std::string flags = "-Wall -Wextra -Wpedantic -Wconversion -Wshadow -Wold-style-cast -Werror " + own + " " +
                            PkgConfig("--cflags dudazir");
  std::string out;
  // With the shared system libraries.
  ASSERT_EQ(Shell("c++ -o " + Quoted(door / "dynamic") + " " + source + " " + flags + " " + PkgConfig("--libs dudazir"),
                  &out),
            0)
      << out;
  // Every library static, as pkg-config --static gives them. A kit built
  // with the sanitizers has no fully static program (their run time is a
  // shared one): the kit's libraries and curses are then linked static, the
  // C and C++ run times shared.
  const std::string libs = PkgConfig("--static --libs dudazir");
  std::string staticLink;
  if (libs.find("-fsanitize") == std::string::npos) {
    staticLink = "c++ -static -o " + Quoted(door / "static") + " " + source + " " + flags + " " + libs;
  } else {
    staticLink = "c++ -o " + Quoted(door / "static") + " " + source + " " + flags + " " +
                 PkgConfig("--static --libs-only-L dudazir") + " -Wl,-Bstatic " +
                 PkgConfig("--static --libs-only-l dudazir") + " -Wl,-Bdynamic " +
                 PkgConfig("--static --libs-only-other dudazir");
  }
  ASSERT_EQ(Shell(staticLink, &out), 0) << staticLink << "\n" << out;
  std::string linked;
  Shell("ldd " + Quoted(door / "static"), &linked);
  EXPECT_EQ(linked.find("ncurses"), std::string::npos) << linked;
  EXPECT_EQ(linked.find("tinfo"), std::string::npos) << linked;

  for (const char* binary : {"dynamic", "static"}) {
    SCOPED_TRACE(binary);
    const e2e::TempDir board;
    e2e::DoorProcess run(ForCaller(door / binary, board));
    EXPECT_TRUE(run.WaitForCaller("clash door 42 0\r\n", 10000)) << run.Log();
    EXPECT_EQ(run.WaitExit(10000), 0) << run.Log();
  }
}

TEST_F(InstalledFaceE2eTest, TheTimeBankInCBuildsOnTheCFaceAndServesACaller) {
  const fs::path source = fs::path(SOURCE_DIR) / "examples/timebank/timebank_door.c";
  const e2e::TempDir build;
  std::string out;
  // The C face is C99: a C compiler takes it with every warning an error.
  ASSERT_EQ(Shell("cc -std=c99 -pedantic-errors -Wall -Wextra -Werror -o " + Quoted(build / "timebank") + " " +
                      Quoted(source) + " " + PkgConfig("--cflags --libs dudazir-c"),
                  &out),
            0)
      << out;
  const e2e::TempDir board;
  e2e::DoorProcess door(ForCaller(build / "timebank", board, {"/F=" + (board / "BANK.TXT").string()}));
  ASSERT_TRUE(door.WaitForCaller("(D)eposit, (W)ithdraw or (Q)uit? ", 10000)) << door.Log();
  door.Send("d");
  ASSERT_TRUE(door.WaitForCaller("How many minutes (at most 55)? ", 5000)) << door.Log();
  door.Send("12\r");
  ASSERT_TRUE(door.WaitForCaller("Done: 12 minutes banked.", 5000)) << door.Log();
  door.Send("x");
  ASSERT_TRUE(door.WaitForCaller("In the bank: \x1b[1;33m12", 5000)) << door.CallerBytes();
  door.Send("q");
  EXPECT_EQ(door.WaitExit(10000), 0) << door.Log();
  EXPECT_EQ(board.Read("BANK.TXT"), "12 Ada Lindqvist\r\n");
}

}  // namespace

}  // namespace dudazir
