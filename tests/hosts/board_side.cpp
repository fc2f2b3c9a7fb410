/*
 * Gives the test boards their plumbing: telnet with the caller, starting and reaping the door's
 * process, and copying bytes between the two. A board listens, accepts a connection, wraps it in
 * TelnetCaller, negotiates, reads a command, then starts a door, relays and collects its status.
 * Incoming bytes pass one at a time through a telnet parser whose state outlives a read, so a
 * sequence split between two reads is still taken out. A door's status can be collected only once,
 * so whoever gets it has to keep it.
 */
#include "hosts/board_side.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/cp437.h"

namespace board {

namespace {

constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kWont = 252, kDo = 253, kDont = 254;
constexpr unsigned char kEcho = 1, kSga = 3, kTtype = 24;

}  // namespace

long long NowMs() {
  using namespace std::chrono;
  // The steady clock does not jump when the system time is set; only differences between two calls
  // mean anything.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Options::Options(int argc, char** argv) {
  // Keys sit at odd positions and a last key without a value is dropped: "--node 2 --speed" stores
  // node=2 alone.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    if (key.starts_with("--")) key = key.substr(2);
    values_[key] = argv[i + 1];
  }
}

std::string Options::Get(const std::string& key, const std::string& fallback) const {
  const auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

void Record::Say(const std::string& line) const {
  if (path_.empty()) return;
  // Opened and closed for each line, so the line is in the file when Say returns and a test can
  // read it while the board runs.
  std::ofstream out(path_, std::ios::app);
  out << line << "\n";
}

void Transcript::Add(std::string_view bytes) const {
  if (path_.empty() || bytes.empty()) return;
  std::ofstream out(path_, std::ios::app | std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // replaced again. `from` must not be empty, since an empty one matches everywhere.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    // send works on sockets only; a pty answers ENOTSOCK and gets a plain write instead.
    // MSG_NOSIGNAL turns a closed peer into an error return rather than a SIGPIPE.
    const ssize_t m = n < 0 && errno == ENOTSOCK ? ::write(fd, bytes.data() + done, bytes.size() - done) : n;
    if (m > 0) {
      done += static_cast<std::size_t>(m);
      continue;
    }
    if (m < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    return false;
  }
  return true;
}

int Listen(bool everyInterface, int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(everyInterface ? INADDR_ANY : INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port in the address is 0, so the kernel picks a free one and getsockname tells which;
  // tests can run side by side without agreeing on numbers.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return -1;
  port = ntohs(a.sin_port);
  return fd;
}

int AcceptWithin(int listener, int ms) {
  pollfd p{listener, POLLIN, 0};
  if (::poll(&p, 1, ms) != 1) return -1;
  // Close-on-exec, so a door started later does not hold the connection open.
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80)
      out += c;
    else
      dudazir::AppendUtf8(out, dudazir::Cp437ToUnicode(b));
  }
  return out;
}

TelnetCaller::~TelnetCaller() { Close(); }

void TelnetCaller::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Marks the descriptor as gone: a second Close, or the destructor after it, does nothing, and
  // Read and Send answer false.
  fd_ = -1;
}

void TelnetCaller::Negotiate(int ms) {
  const unsigned char offer[] = {kIac, kWill, kEcho, kIac, kWill, kSga, kIac, kDo, kSga, kIac, kDo, kTtype};
  WriteAll(fd_, {reinterpret_cast<const char*>(offer), sizeof offer});
  const long long until = NowMs() + ms;
  bool asked = false;
  std::string ignored;
  // TakeByte fills terminalType_ when the client's answer is complete, which ends the wait early.
  // Keys typed meanwhile land in `ignored` and are lost.
  while (terminalType_.empty() && NowMs() < until) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    unsigned char buf[512];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) {
      // WILL TERMINAL-TYPE: the client may now be asked for its type.
      if (!asked && i + 2 < n && buf[i] == kIac && buf[i + 1] == kWill && buf[i + 2] == kTtype) {
        // The 1 is SEND, the request for the name; the client answers with the same option and a 0
        // (IS) before it.
        const unsigned char send[] = {kIac, kSb, kTtype, 1, kIac, kSe};
        WriteAll(fd_, {reinterpret_cast<const char*>(send), sizeof send});
        asked = true;
      }
      TakeByte(buf[i], ignored);
    }
  }
}

bool TelnetCaller::Utf8Terminal() const {
  std::string type;
  for (char c : terminalType_) type += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The whole name has to match, in any case. A client that gave no type has an empty one and so
  // counts as UTF-8.
  for (const char* bbs : {"ansi", "ansi-bbs", "pcansi", "syncterm", "cterm", "netrunner"})
    if (type == bbs) return false;
  return true;
}

void TelnetCaller::TakeByte(unsigned char b, std::string& data) {
  switch (state_) {
    case State::kData:
      if (b == kIac) {
        state_ = State::kIac;
        return;
      }
      // Enter comes as CR LF or CR NUL: the door gets one CR.
      if (afterCr_ && (b == '\n' || b == 0)) {
        afterCr_ = false;
        return;
      }
      // Remembered across reads, so the LF of a CR LF pair is dropped even when it arrives in the
      // next one.
      afterCr_ = b == '\r';
      data += static_cast<char>(b);
      return;
    case State::kIac:
      if (b == kIac) {
        data += static_cast<char>(b);
        state_ = State::kData;
      } else if (b == kSb) {
        sub_.clear();
        state_ = State::kSub;
      } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
        state_ = State::kOption;
      } else {
        state_ = State::kData;
      }
      return;
    case State::kOption:
      // The byte after WILL, WONT, DO or DONT is the option's number; it is swallowed here and
      // gets no reply.
      state_ = State::kData;
      return;
    case State::kSub:
      if (b == kIac)
        state_ = State::kSubIac;
      else if (sub_.size() < 64)
        sub_ += static_cast<char>(b);
      return;
    case State::kSubIac:
      if (b == kSe) {
        // TERMINAL-TYPE IS <name>
        if (sub_.size() > 2 && static_cast<unsigned char>(sub_[0]) == kTtype && sub_[1] == 0)
          terminalType_ = sub_.substr(2);
        state_ = State::kData;
      } else {
        // A doubled 255 inside a subnegotiation stands for one data byte. The limit of 64 keeps a
        // client that never sends SE from growing the buffer.
        if (b == kIac && sub_.size() < 64) sub_ += static_cast<char>(b);
        state_ = State::kSub;
      }
      return;
  }
}

bool TelnetCaller::Read(std::string& data) {
  if (fd_ < 0) return false;
  unsigned char buf[4096];
  const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
  if (n == 0) return false;
  // Nothing to read yet is not an end: the answer is true with `data` unchanged, as it also is
  // when only telnet commands came.
  if (n < 0) return errno == EAGAIN || errno == EINTR;
  for (ssize_t i = 0; i < n; ++i) TakeByte(buf[i], data);
  return true;
}

bool TelnetCaller::Send(std::string_view data) {
  if (fd_ < 0) return false;
  std::string out;
  for (char c : data) {
    out += c;
    if (static_cast<unsigned char>(c) == kIac) out += c;
  }
  if (wire_) wire_->Add(out);
  return WriteAll(fd_, out);
}

std::string TelnetCaller::ReadCommand() {
  std::string line;
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    // The minute starts again whenever something arrives, so it limits the pause between keys, not
    // the whole command.
    if (::poll(&p, 1, 60000) <= 0) return {};
    std::string data;
    if (!Read(data)) return {};
    for (char c : data) {
      if (c == '\r') {
        Send("\r\n");
        return line.empty() ? std::string(" ") : line;
      }
      if (std::isprint(static_cast<unsigned char>(c))) {
        line += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        Send(std::string(1, c));
      }
    }
  }
}

pid_t StartDoor(const DoorStart& s) {
  // The pointers lead into the strings of `s`, which must stay unchanged until execve; the arrays
  // are built before the fork so the child need not allocate.
  std::vector<char*> args, env;
  for (const auto& a : s.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : s.env) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::setsid();
  ::signal(SIGPIPE, SIG_DFL);
  // Shows up in the record as "exit 126", apart from the 127 of a program that could not be run.
  if (::chdir(s.cwd.c_str()) != 0) ::_exit(126);
  const int fds[3] = {s.stdinFd, s.stdoutFd, s.stderrFd};
  for (int i = 0; i < 3; ++i)
    if (fds[i] >= 0) ::dup2(fds[i], i);
  // Has to follow setsid, as only a session leader without a terminal can take one, and dup2,
  // which puts the pty slave on descriptor 0.
  if (s.ptyIsControllingTerminal) ::ioctl(0, TIOCSCTTY, 0);
  for (int fd : s.keep) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
  }
  // Nothing else of the board's reaches the door.
  for (int fd = 3; fd < 1024; ++fd) {
    bool kept = false;
    for (int k : s.keep) kept = kept || k == fd;
    if (!kept) ::close(fd);
  }
  ::execve(args[0], args.data(), env.data());
  ::_exit(127);
}

std::string WaitDoor(pid_t pid, int ms) {
  const long long until = NowMs() + ms;
  for (;;) {
    int status = 0;
    // WNOHANG makes this a look every 2 ms, so ms = 0 looks once and returns. A status found here
    // is reaped: asking again for the same pid gives "gone".
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid)
      return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                               : "signal " + std::to_string(WTERMSIG(status));
    if (r < 0) return "gone";
    if (NowMs() >= until) return "";
    ::usleep(2000);
  }
}

std::string EndOfDoor(pid_t pid, int ms) {
  std::string status = WaitDoor(pid, ms);
  if (!status.empty()) return status;
  ::kill(pid, SIGKILL);
  // The second wait reaps the killed process, so it does not stay behind as a zombie.
  return "still running, killed: " + WaitDoor(pid, 5000);
}

RelayEnd Relay(TelnetCaller& caller, int doorFd, const std::function<std::string(std::string_view)>& toCaller,
               const Transcript& fromDoor, std::size_t closeAfter) {
  std::size_t fromDoorCount = 0;
  for (;;) {
    pollfd p[2] = {{doorFd, POLLIN, 0}, {caller.Fd(), POLLIN, 0}};
    // After EINTR both revents are still 0 from the initialisation, so the round does nothing and
    // poll is called again.
    if (::poll(p, 2, 100) < 0 && errno != EINTR) return RelayEnd::kDoorSide;
    if (p[0].revents) {
      char buf[8192];
      std::size_t want = sizeof buf;
      // Never reads past the cut: with closeAfter 10000, a full read of 8192 leaves 1808 for the
      // next. It cannot reach 0, since the relay returns once the count is met.
      if (closeAfter > 0) want = std::min(want, closeAfter - fromDoorCount);
      const ssize_t n = ::read(doorFd, buf, want);
      // A pty whose door has gone reads EIO; a socket reads its end.
      if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) return RelayEnd::kDoorSide;
      if (n > 0) {
        const std::string_view bytes(buf, static_cast<std::size_t>(n));
        // Kept before it is sent, so the transcript has the door's last bytes even when the caller
        // turns out to be gone.
        fromDoor.Add(bytes);
        fromDoorCount += bytes.size();
        if (!caller.Send(toCaller(bytes))) return RelayEnd::kCallerGone;
        if (closeAfter > 0 && fromDoorCount >= closeAfter) return RelayEnd::kDoorSide;
      }
    }
    if (p[1].revents) {
      std::string keys;
      if (!caller.Read(keys)) return RelayEnd::kCallerGone;
      if (!keys.empty() && !WriteAll(doorFd, keys)) return RelayEnd::kDoorSide;
    }
  }
}

}  // namespace board
