// The Debian packages as a sysop and a door author meet them: made by CPack
// from this build (moxnews, libdudazir-dev, the debug symbols), unpacked into
// a scratch root (dpkg -x), the demo run from there in a terminal, the
// example doors built against the unpacked kit (its CMake package and its
// pkg-config file) and run for callers, and lintian's verdict.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_harness.h"

namespace dudazir {

namespace {

namespace fs = std::filesystem;

using e2e::Quoted;
using e2e::Shell;

class PackageE2eTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (Shell("command -v cpack && command -v dpkg") != 0) return;
    scratch_ = new e2e::TempDir;
    const fs::path pkg = scratch_->path() / "pkg";
    std::string out;
    if (Shell("cd " + Quoted(TEST_DOORS_DIR) + " && cpack -G DEB -B " + Quoted(pkg), &out) != 0) {
      madeLog_ = new std::string(out);
      return;
    }
    for (const auto& e : fs::directory_iterator(pkg)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with("moxnews_") && name.ends_with(".deb")) deb_ = new fs::path(e.path());
      if (name.starts_with("libdudazir-dev_") && name.ends_with(".deb")) devDeb_ = new fs::path(e.path());
      if (name.starts_with("moxnews-dbgsym_")) dbgsym_ = new fs::path(e.path());
    }
    // Both packages into one root, as a door author who installed both has them.
    for (fs::path* deb : {deb_, devDeb_}) {
      if (deb && Shell("dpkg -x " + Quoted(*deb) + " " + Quoted(Root()), &out) != 0) {
        madeLog_ = new std::string(out);
        delete deb_;
        deb_ = nullptr;
        break;
      }
    }
    if (!devDeb_) {
      delete deb_;
      deb_ = nullptr;
      madeLog_ = new std::string("no libdudazir-dev package was made");
    }
  }
  static void TearDownTestSuite() {
    delete devDeb_;
    delete dbgsym_;
    devDeb_ = dbgsym_ = nullptr;
    delete deb_;
    delete madeLog_;
    delete scratch_;
    deb_ = nullptr;
    madeLog_ = nullptr;
    scratch_ = nullptr;
  }
  void SetUp() override {
    if (!scratch_) GTEST_SKIP() << "cpack or dpkg is not installed";
    ASSERT_NE(deb_, nullptr) << (madeLog_ ? *madeLog_ : std::string("no .deb was made"));
  }
  static fs::path Root() { return scratch_->path() / "root"; }
  static fs::path Usr() { return Root() / "usr"; }

  // The kit's archives: under lib/<multiarch triplet> on a system that has one.
  static fs::path LibDir() {
    for (const auto& e : fs::directory_iterator(Usr() / "lib"))
      if (fs::exists(e.path() / "libdudazir.a")) return e.path();
    return Usr() / "lib";
  }

  // What each package holds, and that the installed door answers.
  void CheckContents() {
    struct Holds {
      const fs::path* deb;
      std::vector<std::string> files;
    };
    const std::string lib = fs::relative(LibDir(), Usr()).string() + "/";
    std::vector<Holds> packages = {
        {deb_,
         {"bin/moxnews", "bin/hostfile", "share/man/man1/moxnews.1.gz", "share/man/man1/hostfile.1.gz",
          "share/man/man7/dudazir.7.gz", "share/doc/moxnews/sysop-guide.md", "share/doc/moxnews/hosts.md",
          "share/doc/moxnews/copyright", "share/doc/moxnews/changelog.gz", "share/moxnews/demo/run-demo.sh",
          "share/moxnews/demo/host/host.txt", "share/moxnews/demo/news/moxnews.txt",
          "share/doc/moxnews/examples/hosts/moxnews-front", "share/doc/moxnews/examples/service/moxnews.socket",
          "share/doc/moxnews/examples/service/moxnews@.service",
          "share/doc/moxnews/examples/service/moxnews.logrotate"}},
        {devDeb_,
         {"include/dudazir/dudazir.h", lib + "pkgconfig/dudazir.pc", lib + "cmake/dudazir/dudazirConfig.cmake",
          lib + "libdudazir.a", lib + "libdudazir_platform.a", lib + "libdudazir_util.a",
          "share/doc/libdudazir-dev/copyright", "share/doc/libdudazir-dev/changelog.gz",
          "share/doc/libdudazir-dev/reference/README.md", "share/doc/libdudazir-dev/examples/CMakeLists.txt",
          "share/doc/libdudazir-dev/examples/hello/hello_door.cpp"}},
    };
    if (fs::exists(fs::path(TEST_DOORS_DIR) / "dudazir-console")) {
      packages[0].files.push_back("bin/dudazir-console");
      packages[0].files.push_back("share/man/man1/dudazir-console.1.gz");
    }
    for (const Holds& p : packages) {
      std::string listing;
      ASSERT_EQ(Shell("dpkg-deb -c " + Quoted(*p.deb), &listing), 0) << listing;
      for (const std::string& f : p.files) {
        SCOPED_TRACE(p.deb->filename().string() + ": " + f);
        EXPECT_TRUE(fs::exists(Usr() / f));
        EXPECT_NE(listing.find("./usr/" + f), std::string::npos) << "in this package, not the other";
      }
    }
    std::string info;
    ASSERT_EQ(Shell("dpkg-deb -f " + Quoted(*deb_) + " Package Version Maintainer", &info), 0) << info;
    EXPECT_NE(info.find("Package: moxnews"), std::string::npos) << info;
    EXPECT_EQ(info.find("localhost"), std::string::npos) << info;
    ASSERT_EQ(Shell("dpkg-deb -f " + Quoted(*devDeb_) + " Package Depends", &info), 0) << info;
    EXPECT_NE(info.find("Package: libdudazir-dev"), std::string::npos) << info;
    EXPECT_NE(info.find("libncurses-dev"), std::string::npos) << info;

    // The scripts a sysop copies from the examples are executable as installed.
    for (const char* script : {"hosts/moxnews-front", "hosts/talisman-moxnews"}) {
      SCOPED_TRACE(script);
      const fs::perms p = fs::status(Usr() / "share/doc/moxnews/examples" / script).permissions();
      EXPECT_NE(p & fs::perms::owner_exec, fs::perms::none);
      EXPECT_NE(p & fs::perms::others_exec, fs::perms::none);
    }
    // The manual pages are well formed: groff warns of nothing in them.
    if (Shell("command -v groff") == 0) {
      for (const char* page : {"man1/moxnews.1.gz", "man1/hostfile.1.gz", "man7/dudazir.7.gz"}) {
        SCOPED_TRACE(page);
        std::string warnings;
        EXPECT_EQ(Shell("zcat " + Quoted(Usr() / "share/man" / page) + " | groff -man -ww -z", &warnings), 0);
        EXPECT_EQ(warnings, "");
      }
    }
    // The installed door answers from where it is.
    std::string help;
    Shell("cd " + Quoted(scratch_->path()) + " && DUDAZIR_CONSOLE=none " + Quoted(Usr() / "bin/moxnews") + " /?",
          &help);
    EXPECT_NE(help.find("DUDAZIR door kit"), std::string::npos) << help;
  }

  // lintian, Debian's own check of a package, finds no error and no warning
  // in either package nor in the debug symbols.
  void CheckLintian() {
    if (Shell("command -v lintian") != 0) GTEST_SKIP() << "lintian is not installed";
    std::string out;
    std::string files = Quoted(*deb_) + " " + Quoted(*devDeb_);
    if (dbgsym_) files += " " + Quoted(*dbgsym_);
    Shell("lintian --fail-on none " + files, &out);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      SCOPED_TRACE(line);
      EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ")) << out;
    }
  }

  // The demo refuses without a terminal, and runs from the installed tree in one.
  void CheckDemo() {
    const fs::path script = Usr() / "share/moxnews/demo/run-demo.sh";
    std::string refused;
    EXPECT_EQ(Shell("bash " + Quoted(script) + " </dev/null >/dev/null", &refused), 2) << "no terminal, no demo";
    EXPECT_NE(refused.find("terminal"), std::string::npos) << refused;
    EXPECT_EQ(std::count(refused.begin(), refused.end(), '\n'), 1) << "a one-line reason: " << refused;

    e2e::TmuxConsole console;
    const fs::path run = scratch_->path() / "demo-run";
    const std::string tty = console.Tty(), term = "TERM=" + console.Term();
    const std::string scriptPath = script.string(), runPath = run.string();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setsid();
      const int fd = ::open(tty.c_str(), O_RDWR);
      for (int i = 0; i <= 2; ++i) ::dup2(fd, i);
      for (const char* var : {"DUDAZIR_CONSOLE", "DUDAZIR_LINE", "DUDAZIR_LINE1", "DUDAZIR_DROPFILE", "RA", "PROMPTS"})
        ::unsetenv(var);
      ::putenv(const_cast<char*>(term.c_str()));
      ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      ::execlp("bash", "bash", scriptPath.c_str(), runPath.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    EXPECT_TRUE(console.WaitForText("Baud:38400", 20000)) << "the record's speed on the status line";
    EXPECT_TRUE(console.WaitForText("welcome to the news", 10000));
    int status = -1;
    for (int i = 0; i < 40 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
      console.SendKeys({"Enter"});
      ::usleep(500 * 1000);
    }
    if (::waitpid(pid, &status, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << "the demo did not end";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(console.WaitForText("moxnews ended with exit code 0", 5000));
    EXPECT_TRUE(fs::exists(run / "EXITINFO.BBS"));
    EXPECT_TRUE(fs::exists(run / "RA" / "CONFIG.RA"));
  }

  // The example doors built on the unpacked kit, by its CMake package and by
  // pkg-config, each serving a caller on a socket line.
  void CheckExamples() {
    const fs::path build = scratch_->path() / "examples";
    std::string out;
    ASSERT_EQ(Shell("cmake -S " + Quoted(Usr() / "share/doc/libdudazir-dev/examples") + " -B " + Quoted(build) +
                        " -DCMAKE_BUILD_TYPE=Debug -DCMAKE_PREFIX_PATH=" + Quoted(Usr()) + " && cmake --build " +
                        Quoted(build) + " -j4",
                    &out),
              0)
        << out;
    // The same door through pkg-config, as a one-line build.
    const std::string pc = "PKG_CONFIG_PATH=" + Quoted(LibDir() / "pkgconfig");
    ASSERT_EQ(Shell("c++ -o " + Quoted(build / "hello_pc") + " " +
                        Quoted(Usr() / "share/doc/libdudazir-dev/examples/hello/hello_door.cpp") + " $(" + pc +
                        " pkg-config --cflags --libs dudazir)",
                    &out),
              0)
        << out;

    e2e::TempDir board;
    e2e::HostSetup setup;
    setup.userName = "Ada Lindqvist";
    setup.handle = "";
    // A caller on node `node` of the board, on a socket line.
    auto forCaller = [&](const fs::path& binary, int node) {
      e2e::WriteHostFiles(board.path(), board / "ra", setup);
      e2e::DoorOptions o;
      o.binary = binary.string();
      o.args = {"/B19200", "/P1", "/N" + std::to_string(node)};
      o.cwd = board.path();
      o.env = {{"RA", (board / "ra").string()}};
      return o;
    };
    for (const char* hello : {"hello_door", "hello_pc"}) {
      SCOPED_TRACE(hello);
      e2e::DoorProcess door(forCaller(build / hello, 1));
      ASSERT_TRUE(door.WaitForCaller("Hello, Ada, and welcome to Test Board!", 10000)) << door.Log();
      ASSERT_TRUE(door.WaitForCaller("Press any key", 5000));
      door.Send("x");
      EXPECT_EQ(door.WaitExit(10000), 0) << door.Log();
    }

    e2e::DoorProcess wall(forCaller(build / "oneliner_door", 2));
    ASSERT_TRUE(wall.WaitForCaller("Nobody has written here yet.", 10000)) << wall.Log();
    ASSERT_TRUE(wall.WaitForCaller("(Y/N)? ", 5000));
    wall.Send("y");
    ASSERT_TRUE(wall.WaitForCaller("> ", 5000));
    wall.Send("built from the package\r");
    ASSERT_TRUE(wall.WaitForCaller("Press any key", 10000)) << wall.Log();
    wall.Send("x");
    EXPECT_EQ(wall.WaitExit(10000), 0) << wall.Log();
    EXPECT_EQ(board.Read("ra/ONELINER.TXT"), "Ada Lindqvist: built from the package\r\n");
  }

  static e2e::TempDir* scratch_;
  static fs::path* deb_;     // moxnews
  static fs::path* devDeb_;  // libdudazir-dev
  static fs::path* dbgsym_;  // moxnews-dbgsym, when the build has debug information
  static std::string* madeLog_;
};
e2e::TempDir* PackageE2eTest::scratch_ = nullptr;
fs::path* PackageE2eTest::deb_ = nullptr;
fs::path* PackageE2eTest::devDeb_ = nullptr;
fs::path* PackageE2eTest::dbgsym_ = nullptr;
std::string* PackageE2eTest::madeLog_ = nullptr;

// One test, so that one process makes the package: CPack works in the
// build tree, which two at once would share.
TEST_F(PackageE2eTest, InstallsRunsTheDemoAndBuildsDoors) {
  {
    SCOPED_TRACE("contents");
    CheckContents();
  }
  {
    SCOPED_TRACE("demo");
    CheckDemo();
  }
  {
    SCOPED_TRACE("examples");
    CheckExamples();
  }
  {
    SCOPED_TRACE("lintian");
    CheckLintian();
  }
}

}  // namespace

}  // namespace dudazir
