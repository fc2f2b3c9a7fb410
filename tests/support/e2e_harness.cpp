/*
 * Starts programs on real terminals, sockets and tmux panes and hands back what they wrote, what
 * they showed and how they ended. DoorProcess builds a line, starts the door on its far end and
 * lets a background thread collect the near end into one locked string, which the waiting and
 * screen methods read. TmuxConsole keeps no copy of the pane: each query runs the tmux client
 * against the object's own server and parses the captured text. The waiting functions poll against
 * a steady clock and report a timeout instead of throwing. Host files have to be written, and a
 * console constructed, before the door that uses them is started.
 */
#include "support/e2e_harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "kit/screen/renderer.h"
#include "platform/cp437.h"

namespace dudazir {

#ifndef MOXNEWS_BINARY
// Fallbacks for a build that defines none of these. The programs are started by execv, execve or
// posix_spawn, which search no PATH, so a bare name is looked for in the directory the child runs
// in.
#define MOXNEWS_BINARY "moxnews"
#endif
#ifndef TEST_DOORS_DIR
#define TEST_DOORS_DIR "."
#endif
#ifndef HOSTFILE_BINARY
#define HOSTFILE_BINARY ""
#endif
#ifndef CONSOLE_BINARY
#define CONSOLE_BINARY "dudazir-console"
#endif

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps timeouts right when the system's time is set during a test.
long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Runs a program and returns what it wrote to stdout.
std::string Capture(const std::vector<std::string>& argv) {
  int out[2];
  // Close-on-exec removes both pipe ends from the program; only the copy dup2 puts on descriptor 1
  // survives, so the read below sees the end once nobody holds that copy.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // Built before the fork: the child makes system calls only.
  std::vector<char*> args;
  // The pointers lead into argv's own strings, which outlive the fork; execv takes them as char*
  // but does not change them.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // execv does not search PATH, so the one bare name used here is given its full path.
  const std::string program = argv[0] == "tmux" ? "/usr/bin/tmux" : argv[0];
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    const int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(devnull, 2);
    ::execv(program.c_str(), args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  // Reads to the end before waiting for the child: a child with more output than the pipe holds
  // would block in write and never exit if the wait came first. An interrupted read is tried
  // again.
  while ((n = ::read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) text.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  // Only reaps the child. Its status is not passed on, so a failed command shows to callers as
  // empty or partial text.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) lines.push_back(line);
  return lines;
}

// Decodes one UTF-8 sequence starting at s[i]; returns its length.
std::size_t Utf8Length(const std::string& s, std::size_t i) {
  // The lead byte's high bits give the length: 0xE2 shifted right by 4 is 14, so 3 bytes. A stray
  // continuation byte counts as 1, and the result is cut to what is left of the string, so a
  // caller never steps past its end.
  const unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  return std::min(len, s.size() - i);
}

// Applies one SGR parameter list to a cell's pen.
void ApplySgr(const std::string& params, ConsoleCell& pen) {
  // Splits at both separators, with an empty part counting as 0 as terminals do. Empty parameters
  // thus give {0}, a reset, and "1;" gives {1, 0}.
  std::vector<int> p;
  std::size_t i = 0;
  // The bound includes size() so that an empty part after a trailing separator is still read;
  // substr at exactly size() is valid and empty.
  while (i <= params.size()) {
    const std::size_t j = params.find_first_of(";:", i);
    const std::string part = params.substr(i, j == std::string::npos ? std::string::npos : j - i);
    p.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  // Codes apply in order to the same pen, so "0;1;93" resets, sets bold and then sets fg to 93 -
  // 90 + 8 = 11. Codes not listed leave the pen as it is.
  for (std::size_t k = 0; k < p.size(); ++k) {
    const int n = p[k];
    if (n == 0)
      pen = ConsoleCell{" ", -1, -1, false, false, false};
    else if (n == 1)
      pen.bold = true;
    else if (n == 5)
      pen.blink = true;
    else if (n == 7)
      pen.reverse = true;
    else if (n == 22)
      pen.bold = false;
    else if (n == 25)
      pen.blink = false;
    else if (n == 27)
      pen.reverse = false;
    else if (n >= 30 && n <= 37)
      pen.fg = n - 30;
    else if (n == 39)
      pen.fg = -1;
    else if (n >= 40 && n <= 47)
      pen.bg = n - 40;
    else if (n == 49)
      pen.bg = -1;
    else if (n >= 90 && n <= 97)
      pen.fg = n - 90 + 8;
    else if (n >= 100 && n <= 107)
      pen.bg = n - 100 + 8;
    else if ((n == 38 || n == 48) && k + 2 < p.size() && p[k + 1] == 5) {
      (n == 38 ? pen.fg : pen.bg) = p[k + 2];
      // Steps over the 5 and the colour index, which would otherwise be read as codes: in "38;5;7"
      // the 7 is a colour, not reverse.
      k += 2;
    }
  }
}

}  // namespace

// Any name but "moxnews" is taken as a file in the test doors' directory; whether it exists shows
// only when it is started.
std::string DoorBinary(const std::string& name) {
  if (name == "moxnews") return MOXNEWS_BINARY;
  return std::string(TEST_DOORS_DIR) + "/" + name;
}

std::string HostfileBinary() { return HOSTFILE_BINARY; }

std::string ConsoleBinary() { return CONSOLE_BINARY; }

// The parent holds the pty's master, collects output until the terminal closes or time runs out,
// and only then reaps the child. If forkpty fails, the result is the default one, with code -1 and
// timedOut false.
PtyRun RunOnPty(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
                int timeoutMs, std::string_view input) {
  PtyRun run;
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  // The pointers lead into args, a copy made because execv wants writable strings; args must not
  // change after this.
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return run;
  if (pid == 0) {
    // Set in the child only, so the test program's own environment stays as it was.
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    ::execv(cargs[0], cargs.data());
    ::_exit(127);
  }
  // The pty starts in its default modes with echo on, so typed input also appears in run.output
  // unless the program has turned echo off first.
  if (!input.empty() && ::write(master, input.data(), input.size()) < 0) {
  }
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // Worked out anew on each turn, so a program that keeps writing cannot push the deadline back.
    const long long left =
        timeoutMs -
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (left <= 0) {
      // The loop ends here but the wait below still runs, so a program killed for time is reaped
      // and reports -9 along with timedOut.
      run.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd p{master, POLLIN, 0};
    // Waits in slices of at most 100 ms and never past the deadline. A timeout or an interrupted
    // poll goes back to the check of the time left.
    if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100))) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) {
      run.output.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EIO: every writer of the terminal has gone
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(master);
  // An exit with 3 gives 3, a death by SIGKILL gives -9, so the sign tells the two apart.
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return run;
}

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char templ[] = "/tmp/e2e-XXXXXX";
  const char* made = ::mkdtemp(templ);
  if (!made) throw std::runtime_error("mkdtemp");
  path_ = made;
}

TempDir::~TempDir() {
  // The error_code form does not throw on a file it cannot remove, which inside a destructor would
  // end the test program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Makes missing parent directories first and replaces an existing file's contents.
void TempDir::Write(const std::string& relative, std::string_view bytes) const {
  const auto p = path_ / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::Read(const std::string& relative) const {
  // A FIFO or a device would never end, nor would a file of a terabyte.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path_ / relative, ec)) return {};
  if (std::filesystem::file_size(path_ / relative, ec) > (64u << 20)) return "<larger than 64 MiB>";
  std::ifstream in(path_ / relative, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool TempDir::Exists(const std::string& relative) const { return std::filesystem::exists(path_ / relative); }

namespace {
// Writes the record's bytes as they lie in memory, in full, so the file always has the record's
// exact size.
template <typename R>
void WriteRecordFile(const std::filesystem::path& file, const R& rec) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(rec.bytes.data()), static_cast<std::streamsize>(rec.bytes.size()));
}
}  // namespace

// Fields not set here keep what the record's constructor gave them. Existing files are
// overwritten, so a second call with another setup replaces the first.
void WriteHostFiles(const std::filesystem::path& runDir, const std::filesystem::path& raDir, const HostSetup& s) {
  SessionRecord rec;
  rec.SetU16(ExitInfo::baud, s.baud);
  rec.SetStr(ExitInfo::user_name, s.userName);
  rec.SetStr(ExitInfo::handle, s.handle);
  rec.SetStr(ExitInfo::location, s.location);
  rec.SetU16(ExitInfo::security, s.security);
  rec.SetU16(ExitInfo::minutes_left, s.minutesLeft);
  rec.SetU8(ExitInfo::status_line, s.statusPage);
  rec.SetU8(ExitInfo::language, 1);
  rec.SetU8(ExitInfo::attribute, s.ansi ? ExitInfo::kAnsiAttribute : 0);
  rec.SetU16(ExitInfo::file_area, 1);
  rec.SetU16(ExitInfo::msg_area, 1);
  rec.SetU16(ExitInfo::file_group, 1);
  rec.SetU16(ExitInfo::msg_group, 1);
  WriteRecordFile(runDir / "EXITINFO.BBS", rec);

  ConfigRecord cfg;
  cfg.SetStr(ConfigRa::system_name, s.systemName);
  cfg.SetStr(ConfigRa::sysop_name, "Test Sysop");
  cfg.SetU16(ConfigRa::inactivity_timeout, s.inactivityTimeout);
  cfg.SetU8(ConfigRa::status_fg, 15);
  cfg.SetU8(ConfigRa::status_bg, 1);
  cfg.SetStr(ConfigRa::log_file, s.logFile);
  cfg.SetStr(ConfigRa::userdoes_path, s.userdoesDir.empty() ? raDir.string() : s.userdoesDir);
  WriteRecordFile(raDir / "CONFIG.RA", cfg);

  LimitsRecord lim;
  lim.SetU16(Limits::security, s.security);
  lim.SetU16(Limits::daily_minutes, s.dailyMinutes);
  WriteRecordFile(raDir / "LIMITS.RA", lim);

  // Written just as constructed, with no field set.
  MoxRunRecord run;
  WriteRecordFile(raDir / "MOXRUN.CFG", run);

  // Opening for append creates the log when it is missing and keeps the lines of one that is
  // there.
  if (!s.logFile.empty()) {
    // Host log paths in tests are plain host paths.
    std::ofstream(s.logFile, std::ios::app);
  }
}

std::optional<SessionRecord> ReadSessionRecordFile(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;  // a FIFO would never answer
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  SessionRecord rec;
  in.read(reinterpret_cast<char*>(rec.bytes.data()), static_cast<std::streamsize>(rec.bytes.size()));
  // A file shorter than the record is refused; of a longer one only the first record's worth of
  // bytes is read and the rest ignored.
  if (in.gcount() != static_cast<std::streamsize>(rec.bytes.size())) return std::nullopt;
  return rec;
}

std::string SourceText(const std::string& relative) {
  std::ifstream in(std::filesystem::path(SOURCE_DIR) / relative, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Searching goes on after the inserted text, so a `to` that contains `from` cannot loop: "a" made
// "aa" in "aba" gives "aabaa". An empty `from` would match at every position and is turned away.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The path is tested as given, without a search through PATH.
bool Installed(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// The port is left 0 in the zeroed address, so bind picks a free one and getsockname reads back
// which. Tests running side by side therefore do not compete for a fixed port.
TcpListener::TcpListener() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("loopback listener");
  // The address holds the port in network byte order.
  port_ = ntohs(a.sin_port);
}

// The parentheses make the redirection cover the whole command: in "a; b" both programs' error
// output is caught, not just b's. A failed popen gives -1 as well, and then output is left
// untouched.
int Shell(const std::string& command, std::string* output) {
  std::string all;
  std::FILE* p = ::popen(("(" + command + ") 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) all.append(buf, n);
  const int status = ::pclose(p);
  if (output) *output = all;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

TcpListener::~TcpListener() { ::close(fd_); }

int TcpListener::Accept(int timeoutMs) const {
  pollfd p{fd_, POLLIN, 0};
  // Anything but one ready descriptor, be it a timeout or a failed poll, counts as no caller.
  if (::poll(&p, 1, timeoutMs) != 1) return -1;
  return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

// --- TmuxConsole ---

TmuxConsole::TmuxConsole(const std::string& command) {
  // Process id and counter together name a server of its own for each console, such as
  // "e2e-4321-0" and "e2e-4321-1", so consoles in one process or in parallel tests do not share
  // panes.
  static std::atomic<int> counter{0};
  socket_ = "e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  term_ = "tmux-256color";
  // One tmux call with ";" between its commands starts the server and sets its options. /dev/null
  // as the configuration keeps the user's settings out, and remain-on-exit holds the pane after
  // its program ends.
  Tmux({"-f", "/dev/null",      "new-session", "-d",  "-s", "e2e",    "-x",  "80", "-y",
        "25", command,          ";",           "set", "-g", "status", "off", ";",  "set",
        "-g", "remain-on-exit", "on"});
  // The pane takes the whole window once the status line is off.
  Tmux({"resize-window", "-t", "e2e", "-x", "80", "-y", "25"});
  // This is also the check that the start worked, as Capture passes no error on: without a server
  // there is no answer and the name stays empty.
  tty_ = Tmux({"display", "-p", "-t", "e2e", "#{pane_tty}"});
  while (!tty_.empty() && (tty_.back() == '\n' || tty_.back() == '\r')) tty_.pop_back();
  if (tty_.empty()) throw std::runtime_error("tmux did not start");
}

// After Close the server is already gone; this second call then fails and its message goes to
// /dev/null.
TmuxConsole::~TmuxConsole() { Tmux({"kill-server"}); }

void TmuxConsole::Close() const { Tmux({"kill-server"}); }

// The -L name keeps each command on this object's server, away from any tmux the user runs.
std::string TmuxConsole::Tmux(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"tmux", "-L", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  return Capture(argv);
}

std::vector<std::string> TmuxConsole::Text() const {
  std::vector<std::string> rows = SplitLines(Tmux({"capture-pane", "-p", "-N", "-t", "e2e"}));
  // Always 25 rows, even when tmux answers with fewer or not at all, so fixed row indices stay
  // valid.
  rows.resize(25);
  return rows;
}

// Takes a fresh capture on each call and does not wait for anything; index must be 0 to 24.
std::string TmuxConsole::Row(int index) const { return Text()[static_cast<std::size_t>(index)]; }

std::string TmuxConsole::Display(const std::string& format) const {
  std::string out = Tmux({"display", "-p", "-t", "e2e", format});
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Walks the captured text with its escape sequences: an SGR sequence changes the pen, other
// sequences of that form are skipped, and each character takes the pen's look into the next
// column.
std::vector<std::vector<ConsoleCell>> TmuxConsole::Cells() const {
  const std::vector<std::string> rows = SplitLines(Tmux({"capture-pane", "-p", "-e", "-N", "-t", "e2e"}));
  // Cells the capture does not reach stay blank in the default colours.
  std::vector<std::vector<ConsoleCell>> cells(25, std::vector<ConsoleCell>(80));
  // Declared outside the row loop, so colours set in one row carry on into the next until the text
  // changes them.
  ConsoleCell pen;
  for (std::size_t r = 0; r < rows.size() && r < 25; ++r) {
    const std::string& s = rows[r];
    std::size_t col = 0;
    for (std::size_t i = 0; i < s.size();) {
      if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
        // Looks for the final byte, 0x40 to 0x7e, that ends the sequence. For "\x1b[1;31m" it
        // stops at the 'm' and hands "1;31" to ApplySgr. If none comes, i moves past the end and
        // the row is finished.
        std::size_t j = i + 2;
        while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7e)) ++j;
        if (j < s.size() && s[j] == 'm') ApplySgr(s.substr(i + 2, j - i - 2), pen);
        i = j + 1;
        continue;
      }
      const std::size_t len = Utf8Length(s, i);
      if (col < 80) {
        ConsoleCell c = pen;
        c.glyph = s.substr(i, len);
        cells[r][col] = c;
      }
      ++col;
      i += len;
    }
  }
  return cells;
}

std::string TmuxConsole::ClientCommand() const {
  Tmux({"set", "-g", "set-titles", "on", ";", "set", "-g", "set-titles-string", "#{pane_title}"});
  // A terminal without background colour erase: tmux draws every erased
  // blank in its colours.
  return "env -u TMUX TERM=tmux-256color LC_ALL=C.UTF-8 tmux -u -L " + socket_ + " attach -t e2e";
}

// The shell takes each NAME=value pair in single quotes, so spaces in a value stay in one
// argument. The -k below ends whatever the pane was running first.
void TmuxConsole::Run(const std::string& command, const std::vector<std::pair<std::string, std::string>>& env) const {
  std::string line = "env";
  for (const auto& [k, v] : env) line += " '" + k + "=" + v + "'";
  // A pane whose program has ended loses its text: an idle one follows.
  line += " " + command + "; exec sleep 1000000";
  Tmux({"respawn-pane", "-k", "-t", "e2e", line});
}

void TmuxConsole::SendKeys(const std::vector<std::string>& keys, bool literal) const {
  std::vector<std::string> args = {"send-keys", "-t", "e2e"};
  // The flag has to stand before the keys: with it "Enter" is typed as five letters, without it
  // the key is pressed.
  if (literal) args.push_back("-l");
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

namespace {

// True when /proc/net/tcp or tcp6 holds a listening socket on the port.
bool Listening(int port) {
  // Both tables are looked at because a program may listen on an IPv6 socket alone.
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      const std::size_t colon = local.rfind(':');
      if (colon == std::string::npos || state != "0A") continue;  // 0A: LISTEN
      // The address field ends in the port as hex digits: "0100007F:1F90" is port 8080.
      if (std::stoi(local.substr(colon + 1), nullptr, 16) == port) return true;
    }
  }
  return false;
}

}  // namespace

bool WaitForListener(int port, int timeoutMs) {
  const auto start = Clock::now();
  // Looks before it checks the time, so a listener that is already there is found even with a
  // timeout of 0.
  while (!Listening(port)) {
    if (MsSince(start) > timeoutMs) return false;
    ::usleep(5000);
  }
  return true;
}

bool TmuxConsole::WaitForText(std::string_view needle, int timeoutMs) const {
  const auto start = Clock::now();
  for (;;) {
    // Each row is searched by itself, so text that wraps onto the next row is not found as one
    // needle.
    for (const auto& row : Text())
      if (row.find(needle) != std::string::npos) return true;
    if (MsSince(start) > timeoutMs) return false;
    ::usleep(20000);
  }
}

std::string CallerPaneCommand(std::string client, int port) {
  if (const std::size_t at = client.find("%PORT%"); at != std::string::npos)
    client.replace(at, 6, std::to_string(port));
  return "env LANG=C.UTF-8 LC_ALL=C.UTF-8 " + client + "; sleep 1000";
}

void QuitTelnet(const TmuxConsole& pane) {
  pane.SendKeys({"C-]"});
  ::usleep(200000);  // the client's own prompt comes first
  pane.SendKeys({"quit", "Enter"});
}

std::string WaitForPane(const TmuxConsole& console, int rows, const std::function<Cell(int row, int col)>& expected) {
  // PC attributes number blue 1 and red 4, ANSI the other way round, and cyan and brown (3 and 6)
  // swap likewise; this table turns one order into the other.
  static const int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::string firstMismatch;
  // Fifty looks with 20 ms between them give the screen at least a second to settle. Each look
  // starts with a clean result, so the difference returned comes from the last one.
  for (int attempt = 0; attempt < 50; ++attempt) {
    firstMismatch.clear();
    const auto cells = console.Cells();
    for (int r = 0; r < rows && firstMismatch.empty(); ++r)
      for (int c = 0; c < 80 && firstMismatch.empty(); ++c) {
        const Cell want = expected(r, c);
        const ConsoleCell& got = cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        std::string glyph;
        AppendUtf8(glyph, Cp437ToUnicode(want.ch));
        // Bits 0 to 2 are the foreground, bit 3 makes it bright, bits 4 to 6 are the background
        // and bit 7 is blink. For 0x1E the foreground is 6, mapped to 3, plus 8 = 11, and the
        // background is 1, mapped to 4.
        const int fg = kPcToAnsi[want.attr & 7] + (want.attr & 8 ? 8 : 0), bg = kPcToAnsi[(want.attr >> 4) & 7];
        const bool blink = want.attr & 0x80;
        // A cell in the terminal's default colours holds -1 and so never matches, not even light
        // grey on black. Bold is not compared, as brightness is expected in the colour index.
        if (got.glyph != glyph || got.fg != fg || got.bg != bg || got.blink != blink || got.reverse)
          firstMismatch = "row " + std::to_string(r + 1) + " col " + std::to_string(c + 1) + ": byte " +
                          std::to_string(want.ch) + " attr " + std::to_string(want.attr) + ", pane '" + got.glyph +
                          "' fg " + std::to_string(got.fg) + " bg " + std::to_string(got.bg) +
                          (got.blink ? " blink" : "");
      }
    if (firstMismatch.empty()) return firstMismatch;
    ::usleep(20000);
  }
  return firstMismatch;
}

// --- DoorProcess ---

DoorProcess::DoorProcess(const DoorOptions& o) : cwd_(o.cwd) {
  // The caller's side sends to doors that may have ended: a write to their
  // closed line must fail, not end the test program.
  ::signal(SIGPIPE, SIG_IGN);
  // Stays -1 when the door inherits no descriptor: with a pty opened by its path, or with no line
  // at all.
  int childLine = -1;
  std::string lineValue;
  if (o.line == LineKind::kSocket) {
    int sv[2];
    // Both ends are close-on-exec, so that a door started later does not hold this line open and
    // hide its hang-up.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) throw std::runtime_error("socketpair");
    lineFd_ = sv[0];
    childLine = sv[1];
    lineValue = "fd:" + std::to_string(o.inheritAs);
  } else if (o.line == LineKind::kPtyStdio) {
    // lineValue stays empty here, so no DUDAZIR_LINE is set, and the modes are left as a new pty
    // has them.
    lineFd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (lineFd_ < 0 || ::grantpt(lineFd_) != 0 || ::unlockpt(lineFd_) != 0) throw std::runtime_error("pty");
    childLine = ::open(::ptsname(lineFd_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (childLine < 0) throw std::runtime_error("pty");
    const winsize size{25, 80, 0, 0};
    ::ioctl(childLine, TIOCSWINSZ, &size);
  } else if (o.line == LineKind::kPty || o.line == LineKind::kPtyFd) {
    lineFd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (lineFd_ < 0 || ::grantpt(lineFd_) != 0 || ::unlockpt(lineFd_) != 0) throw std::runtime_error("pty");
    lineValue = ::ptsname(lineFd_);
    // Raw from the start, so that nothing the caller sends is echoed or changed.
    const int slave = ::open(lineValue.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave >= 0) {
      termios t;
      if (::tcgetattr(slave, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
      }
      // A door that opens the pty by its path needs no inherited end, so the slave is closed again
      // in that case; the other keeps it to pass on.
      if (o.line == LineKind::kPtyFd) {
        childLine = slave;
        lineValue = "fd:" + std::to_string(o.inheritAs);
      } else {
        ::close(slave);
      }
    }
  }
  // lineFd_ stays -1, so no reader runs and the test speaks to the door over its own connection.
  // lineValue stays empty too: a door that needs DUDAZIR_LINE has to get it through o.env.
  if (o.line == LineKind::kNone && o.inheritFd >= 0) childLine = o.inheritFd;
  const bool ownPty = o.line == LineKind::kPtyStdio;
  const int lineAs = o.inheritAs;
  const std::string log = (cwd_ / "door.log").string();

  // Everything the child needs is built before the fork: between fork and exec
  // it makes system calls only, so that other threads of the test (readers of
  // other doors) cannot leave it waiting on a lock.
  std::vector<std::pair<std::string, std::string>> vars;
  for (char** e = environ; *e; ++e) {
    const std::string_view kv(*e);
    // Splits at the first '=', so a value may itself contain one: "A=b=c" gives A and "b=c".
    const std::size_t eq = kv.find('=');
    if (eq == std::string_view::npos) continue;
    vars.emplace_back(std::string(kv.substr(0, eq)), std::string(kv.substr(eq + 1)));
  }
  // Without overwrite a value already in the environment wins, which lets whoever runs the tests
  // choose their own ASAN_OPTIONS.
  auto set = [&vars](const std::string& k, const std::string& v, bool overwrite) {
    for (auto& kv : vars)
      if (kv.first == k) {
        if (overwrite) kv.second = v;
        return;
      }
    vars.emplace_back(k, v);
  };
  auto unset = [&vars](const std::string& k) { std::erase_if(vars, [&k](const auto& kv) { return kv.first == k; }); };
  // Dropped so that a value in the environment the tests were started from cannot give the door
  // another line or console than the options ask for.
  for (const char* var :
       {"DUDAZIR_LINE1", "DUDAZIR_LINE2", "DUDAZIR_LINE_FD", "DUDAZIR_CONSOLE", "DUDAZIR_LINE", "DUDAZIR_ATTACH"})
    unset(var);
  // Each door's console socket in its own directory, outside the door's:
  // tests run side by side, many of them as node 1.
  runDir_ = runTemp_.path() / "run";
  set("DUDAZIR_RUN_DIR", runDir_.string(), true);
  if (!lineValue.empty()) set("DUDAZIR_LINE", lineValue, true);
  if (o.console) {
    set("DUDAZIR_CONSOLE", o.console->Tty(), true);
    set("TERM", o.console->Term(), true);
  } else {
    set("DUDAZIR_CONSOLE", "none", true);
  }
  set("ASAN_OPTIONS", "detect_leaks=0", false);
  // Applied last, so the test's own values win over all those set above; runDir_ follows, to keep
  // RunDir() true.
  for (const auto& [k, v] : o.env) {
    set(k, v, true);
    if (k == "DUDAZIR_RUN_DIR") runDir_ = v;
  }
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : vars) envStrings.push_back(k + "=" + v);
  // Pointers are taken only once envStrings is complete: a further push_back could move the
  // strings and leave them dangling.
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  std::string binary = o.binary;
  args.push_back(binary.data());
  std::vector<std::string> argStrings = o.args;
  for (auto& a : argStrings) args.push_back(a.data());
  args.push_back(nullptr);
  const std::string cwd = o.cwd.string();

  if (ownPty) {
    // The door on a pty of its own as its controlling terminal: an ioctl
    // between fork and exec, which a spawn cannot make.
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::setsid();
      // A failed chdir exits with 126 and a failed exec with 127, the only way this branch can
      // tell the test that the door never ran. setsid has to come before the ioctl, as only a
      // session leader can take a controlling terminal.
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
      for (int fd = 0; fd <= 2; ++fd) ::dup2(childLine, fd);
      ::ioctl(0, TIOCSCTTY, 0);
      ::close_range(3, ~0U, 0);
      ::execve(binary.c_str(), args.data(), envp.data());
      ::_exit(127);
    }
  } else {
    // Spawned rather than forked: a copy of this (large, threaded) test
    // program would cost more than some of the programs it starts, and
    // their start-up is measured from here. From 3 up only the line stays
    // open, as the descriptor lineAs (a dup2 onto itself clears close-on-exec).
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::posix_spawn_file_actions_adddup2(&actions, o.lineOnStdout && childLine >= 0 ? childLine : 2, 1);
    // The order matters: the line is copied to its number before the others are closed. With the
    // line at 7 and lineAs 11, 7 is copied to 11, then 3 to 10 are closed, the old 7 among them,
    // and last everything from 12 up.
    if (childLine >= 0) {
      ::posix_spawn_file_actions_adddup2(&actions, childLine, lineAs);
      for (int fd = 3; fd < lineAs; ++fd) ::posix_spawn_file_actions_addclose(&actions, fd);
    }
    ::posix_spawn_file_actions_addclosefrom_np(&actions, childLine >= 0 ? lineAs + 1 : 3);
    // A session of its own cuts the door off from the test's terminal, so an interrupt typed there
    // does not reach it directly.
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    // posix_spawn returns the error number instead of setting errno, which is why strerror gets
    // the result itself.
    const int spawned = ::posix_spawn(&pid_, binary.c_str(), &actions, &attr, args.data(), envp.data());
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      if (childLine >= 0) ::close(childLine);
      throw std::runtime_error("cannot start " + binary + ": " + std::strerror(spawned));
    }
  }
  // The test must not keep a copy of the door's end, or the line would not read as closed after
  // the door has gone.
  if (childLine >= 0) ::close(childLine);
  if (lineFd_ >= 0) reader_ = std::thread([this] { ReadLoop(); });
}

DoorProcess::~DoorProcess() {
  // exit_ is set once WaitExit has reaped the door. Its process id may then belong to another
  // program, so it is neither killed nor waited for again.
  if (!exit_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  stop_ = true;
  // The reader is joined before the descriptor is closed, so it cannot poll a number that
  // something else has since been given.
  if (reader_.joinable()) reader_.join();
  if (lineFd_ >= 0) ::close(lineFd_);
}

// Holds the lock only to copy the descriptor and to append, never while it waits, so CallerBytes
// and HangUpCaller are not held up by a quiet line.
void DoorProcess::ReadLoop() {
  char buf[65536];
  while (!stop_) {
    int fd;
    {
      std::lock_guard<std::mutex> lock(mu_);
      fd = lineFd_;
    }
    if (fd < 0) return;
    pollfd p{fd, POLLIN, 0};
    // The short limit is what lets the loop notice stop_ or a hang-up on a line where nothing
    // arrives.
    const int r = ::poll(&p, 1, 20);
    if (r <= 0) continue;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      std::lock_guard<std::mutex> lock(mu_);
      received_.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      // The door's end is closed (or a pty has no slave yet): look again soon.
      ::usleep(10000);
    }
  }
}

void DoorProcess::Send(std::string_view bytes) {
  std::size_t done = 0;
  // A write may take only part of the bytes, so the rest is sent in further turns. On a closed
  // line the remainder is dropped without a word; a test sees that from the door's exit or output.
  while (done < bytes.size()) {
    const ssize_t n = ::write(lineFd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

std::string DoorProcess::CallerBytes() const {
  std::lock_guard<std::mutex> lock(mu_);
  return received_;
}

// To wait for an answer to something just sent, take CallerBytes().size() before sending and pass
// it as `from`; the same text received earlier then does not count.
bool DoorProcess::WaitForCaller(std::string_view needle, int timeoutMs, std::size_t from) const {
  const auto start = Clock::now();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (received_.size() > from && received_.find(needle, from) != std::string::npos) return true;
    }
    if (MsSince(start) > timeoutMs) return false;
    ::usleep(5000);
  }
}

void DoorProcess::HangUpCaller() {
  std::lock_guard<std::mutex> lock(mu_);
  if (lineFd_ >= 0) {
    ::shutdown(lineFd_, SHUT_RDWR);
    ::close(lineFd_);
    // Makes ReadLoop return at its next look and keeps the destructor from closing the number
    // twice. The shutdown acts on a socket only; for a pty the close is the hang-up.
    lineFd_ = -1;
  }
}

std::optional<int> DoorProcess::WaitExit(int timeoutMs) {
  // The door can be reaped only once, so later calls answer from the stored code.
  if (exit_) return exit_;
  const auto start = Clock::now();
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // Same form as in RunOnPty: the exit code, or the signal's number made negative.
      exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      // Let the reader take the last bytes the door sent.
      ::usleep(30000);
      return exit_;
    }
    if (MsSince(start) > timeoutMs) return std::nullopt;
    ::usleep(5000);
  }
}

bool DoorProcess::Ended() const {
  if (exit_) return true;
  // Zeroed first because waitid also returns 0 when the door still runs; si_pid then stays 0 and
  // the comparison fails.
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

void DoorProcess::Signal(int sig) const {
  if (pid_ > 0 && !exit_) ::kill(pid_, sig);
}

// Replays every byte received so far into a fresh model, so the call changes nothing and can be
// repeated as more arrives.
CellModel DoorProcess::CallerScreen(MirrorMode mode) const {
  CellModel model;
  RendererState state;
  SetMirrorMode(state, mode);
  RenderInto(model, state, CallerBytes());
  return model;
}

// A door started on a pty of its own writes its output to the line instead, so for it this file is
// not created here and the result is empty unless something else wrote it.
std::string DoorProcess::Log() const {
  std::ifstream in(cwd_ / "door.log", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace e2e

}  // namespace dudazir
