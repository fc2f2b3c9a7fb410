// End-to-end harness: runs a real door binary with a real caller's line (a
// socketpair or a pty) and, when asked, a tmux pane as the sysop's terminal;
// reads what the caller got, the sysop's screen, the exit code and the files.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <dudazir/host_records.h>
#include "kit/screen/cell_model.h"
#include "kit/screen/renderer.h"

namespace dudazir {

namespace e2e {

// The path of a built door: "moxnews", or a test door such as "echo_door".
std::string DoorBinary(const std::string& name);
// The path of the hostfile tool.
std::string HostfileBinary();
// The path of dudazir-console.
std::string ConsoleBinary();

// What a program run on a terminal of its own wrote, and how it ended.
struct PtyRun {
  int code = -1;  // the exit code, or -(signal)
  bool timedOut = false;
  std::string output;  // every byte written on the terminal (standard output and error)
};
// Runs argv (argv[0] a path) on a new 80 x 25 pty as its standard input,
// output and error and its controlling terminal, with env added, until it
// ends or timeoutMs have passed (then it is killed); `input` is typed first.
PtyRun RunOnPty(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
                int timeoutMs, std::string_view input = {});

// A scratch directory removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& s) const { return path_ / s; }
  void Write(const std::string& relative, std::string_view bytes) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

// What the host leaves for a door: the values tests usually care about.
struct HostSetup {
  std::string userName = "John Smith";
  std::string handle = "Johnny";
  std::string location = "Springfield";
  std::uint16_t baud = 19200;
  std::uint16_t security = 20;
  std::uint16_t minutesLeft = 60;
  std::uint8_t statusPage = 1;
  std::uint16_t inactivityTimeout = 300;
  std::string systemName = "Test Board";
  std::string logFile;      // DOS path of the host's log; created empty when set
  std::string userdoesDir;  // DOS path for USERDOES.n; the RA directory when empty
  std::uint16_t dailyMinutes = 90;
  bool ansi = true;  // the caller's ANSI setting
};

// Writes EXITINFO.BBS into runDir and CONFIG.RA, LIMITS.RA and MOXRUN.CFG into raDir.
void WriteHostFiles(const std::filesystem::path& runDir, const std::filesystem::path& raDir, const HostSetup& setup);
// The session record as a door left it (empty optional when missing or short).
std::optional<SessionRecord> ReadSessionRecordFile(const std::filesystem::path& file);

// A file of the source tree (a path below SOURCE_DIR), whole; empty when missing.
std::string SourceText(const std::string& relative);
// Every `from` in text made `to`, left to right, none looked at twice.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to);

// Whether a program is installed (an executable at that path).
bool Installed(const std::string& path);

// Runs a shell command; its exit status (-1 when it did not exit) and, when
// asked, what it printed on both streams.
int Shell(const std::string& command, std::string* output = nullptr);
// A path quoted for the shell.
std::string Quoted(const std::filesystem::path& p);

// A TCP listener on the loopback, on a port of its own; Accept hands over
// the first caller.
class TcpListener {
 public:
  TcpListener();
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;
  int Port() const { return port_; }
  // The accepted connection (close-on-exec), or -1 on timeout.
  int Accept(int timeoutMs) const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Waits until something listens on the TCP port (of any address), as the
// system's socket table shows it, without connecting; false on timeout.
bool WaitForListener(int port, int timeoutMs);

// One cell of the sysop's terminal as tmux shows it.
struct ConsoleCell {
  std::string glyph = " ";  // UTF-8
  int fg = -1, bg = -1;     // colour index (0-255), -1 for the terminal's default
  bool bold = false, blink = false, reverse = false;
  bool operator==(const ConsoleCell&) const = default;
};

// A tmux server with one 80 x 25 pane whose tty a door opens as its console.
class TmuxConsole {
 public:
  // The pane runs `command` (by default nothing but a sleep: a tty for a door).
  explicit TmuxConsole(const std::string& command = "sleep 1000000");
  ~TmuxConsole();
  const std::string& Tty() const { return tty_; }
  const std::string& Term() const { return term_; }
  // The 25 rows as text.
  std::vector<std::string> Text() const;
  // The 25 x 80 cells with their colours.
  std::vector<std::vector<ConsoleCell>> Cells() const;
  // A tmux format of the pane ("#{cursor_x}", "#{pane_title}"), trailing line end dropped.
  std::string Display(const std::string& format) const;
  // tmux key names ("F1", "M-z", "Enter", "C-c") or literal text with literal=true.
  void SendKeys(const std::vector<std::string>& keys, bool literal = false) const;
  // Waits until the pane's text holds needle; false on timeout.
  bool WaitForText(std::string_view needle, int timeoutMs) const;
  // Closes the pane's terminal: what runs in it gets its hang-up.
  void Close() const;
  // The pane's row 25 (index 24) once it holds needle.
  std::string Row(int index) const;
  // The pane's program as a terminal client of this tmux: a second
  // TmuxConsole running it shows, cell by cell, what this one draws on a
  // terminal (capture-pane leaves out the blanks an erase made, and so their
  // colours; a client gets them drawn). The client's terminal title follows
  // this pane's.
  std::string ClientCommand() const;
  // Runs a shell command as the pane's program (instead of the idle one),
  // with these variables set; what it leaves on the pane stays there after it.
  void Run(const std::string& command, const std::vector<std::pair<std::string, std::string>>& env = {}) const;

 private:
  std::string Tmux(const std::vector<std::string>& args) const;
  std::string socket_, tty_, term_;
};

// The pane command of a caller's program (`telnet 127.0.0.1 %PORT%`, or
// another client) in a UTF-8 locale, calling the loopback's port; the pane
// stays once the program has ended.
std::string CallerPaneCommand(std::string client, int port);
// Ends a telnet client in the pane as a caller does: its escape, then "quit".
void QuitTelnet(const TmuxConsole& pane);

// Polls the pane until its first `rows` rows show, in glyph and colour, the
// cells expected(row, col) gives (0-based); returns the first difference seen
// last, empty when they agree.
std::string WaitForPane(const TmuxConsole& console, int rows, const std::function<Cell(int row, int col)>& expected);

// The caller's line: a socket, a pty the door opens by its path, a pty whose
// far end the door inherits as descriptor 3 (as a host hands a door its
// tty), a pty that is the door's standard input, output and error and its
// controlling terminal, left in the modes a new pty has (as a board that
// relays a door's pty starts it), or none. Socket and inherited pty are
// DUDAZIR_LINE=fd:3; the door's own pty sets no DUDAZIR_LINE.
enum class LineKind { kSocket, kPty, kPtyFd, kPtyStdio, kNone };

struct DoorOptions {
  std::string binary;
  std::vector<std::string> args;
  std::filesystem::path cwd;
  std::vector<std::pair<std::string, std::string>> env;  // added to the test's environment
  LineKind line = LineKind::kSocket;
  // With LineKind::kNone: a descriptor of the test's own (a socket it
  // accepted) handed to the door as fd `inheritAs` and closed in the test.
  int inheritFd = -1;
  // The descriptor the door inherits its line as (a socket, a pty's far end,
  // or inheritFd): DUDAZIR_LINE=fd:<inheritAs>.
  int inheritAs = 3;
  const TmuxConsole* console = nullptr;  // null: DUDAZIR_CONSOLE=none
  // The line as the program's standard output too (for a plain program such
  // as cat, measured beside a door), instead of the log.
  bool lineOnStdout = false;
};

// A running door. The caller's end of the line is drained in the background.
class DoorProcess {
 public:
  explicit DoorProcess(const DoorOptions& options);
  ~DoorProcess();  // kills the door if it still runs
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // Sends bytes as the caller.
  void Send(std::string_view bytes);
  // Everything the caller received so far.
  std::string CallerBytes() const;
  // Waits until the caller received needle (after `from` bytes); false on timeout.
  bool WaitForCaller(std::string_view needle, int timeoutMs, std::size_t from = 0) const;
  // The caller hangs up: closes its end of the line.
  void HangUpCaller();
  // Waits for the door to end; its exit code, or -(signal), or nullopt on timeout.
  std::optional<int> WaitExit(int timeoutMs);
  // Whether the program has ended, without waiting (WaitExit(0) sleeps a
  // little between looks) and leaving its status for WaitExit.
  bool Ended() const;
  void Signal(int sig) const;
  // The caller's screen rebuilt from the bytes received (through the kit's
  // renderer, by the rules of a terminal of the mode's kind).
  CellModel CallerScreen(MirrorMode mode = MirrorMode::kPart) const;
  // What the door wrote to its stdout/stderr (door.log in cwd).
  std::string Log() const;
  // Where the door serves its console socket (DUDAZIR_RUN_DIR): a scratch
  // directory of its own, unless the options name another.
  const std::filesystem::path& RunDir() const { return runDir_; }

 private:
  void ReadLoop();
  pid_t pid_ = -1;
  int lineFd_ = -1;
  std::filesystem::path cwd_;
  TempDir runTemp_;
  std::filesystem::path runDir_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  std::string received_;
  std::optional<int> exit_;
};

}  // namespace e2e

}  // namespace dudazir
