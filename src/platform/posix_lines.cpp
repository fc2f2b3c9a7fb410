#include "platform/posix_lines.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace dudazir {

namespace {

// Two terminal modes alike in what they set (not in the padding between).
bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && ::cfgetispeed(&a) == ::cfgetispeed(&b) &&
         ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

// Which kind a line is, and what its descriptor can do: inherited from the
// host (plain, or speaking telnet), the door's standard input and output, a
// device the door opened, or a connection the door made to its host.
enum class LineKind { kInherited, kTelnet, kStdio, kDevice, kConnected, kConnectedTelnet };

// How long the door tries to reach a host that listens for it.
constexpr int kConnectMs = 5000;

bool IsSocket(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// A network connection (TCP over IPv4 or IPv6), as a caller's own is; a
// socket pair or any other local socket is a host's relay.
bool IsNetworkSocket(int fd) {
  int domain = 0;
  socklen_t len = sizeof domain;
  return ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) == 0 && (domain == AF_INET || domain == AF_INET6);
}

std::string ErrorText(int err) {
  std::string text = std::strerror(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || text[1] < 'A' || text[1] > 'Z'))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

bool HasModemLines(int fd) {
  int bits = 0;
  return ::isatty(fd) && ::ioctl(fd, TIOCMGET, &bits) == 0;
}

// Raw bytes both ways; the speed and the character format stay as the host set them.
void MakeRaw(int fd) {
  termios t;
  if (::tcgetattr(fd, &t) != 0) return;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &t);
}

// Points fd at /dev/null, so that the connection it held is let go while the
// number stays taken (nothing the door opens later lands on the caller's fd).
void Detach(int fd) {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) {
    ::close(fd);
    return;
  }
  if (null != fd) {
    ::dup2(null, fd);
    ::close(null);
  }
}

bool CarrierLossError(int err) { return err != EAGAIN && err != EWOULDBLOCK && err != EINTR; }

class PosixLine : public Line {
 public:
  PosixLine(LineKind kind, int readFd, int writeFd) : kind_(kind), rfd_(readFd), wfd_(writeFd) {
    readSocket_ = IsSocket(rfd_);
    writeSocket_ = IsSocket(wfd_);
    tty_ = !readSocket_ && ::isatty(rfd_);
    modem_ = tty_ && HasModemLines(rfd_);
    if (tty_) MakeRaw(rfd_);
    haveMode_ = tty_ && ::tcgetattr(rfd_, &mode_) == 0;
    readFlags_ = ::fcntl(rfd_, F_GETFL);
    writeFlags_ = ::fcntl(wfd_, F_GETFL);
    // Only a device the door opened itself is switched to non-blocking: an
    // inherited descriptor shares that flag with the host and with the child
    // programs that get the line, so it is polled before each read and write.
    nonBlocking_ = kind_ == LineKind::kDevice;
  }

  ~PosixLine() override {
    if (Owned() && rfd_ >= 0) ::close(rfd_);
  }

  std::size_t Write(std::span<const std::uint8_t> bytes) override {
    if (lost_) return bytes.size();  // a dead line takes everything: the carrier check ends the call
    if (bytes.empty()) return 0;
    ssize_t n;
    if (writeSocket_) {
      n = ::send(wfd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
      if (!nonBlocking_ && !Ready(wfd_, POLLOUT)) return lost_ ? bytes.size() : 0;
      n = ::write(wfd_, bytes.data(), bytes.size());
    }
    if (n >= 0) return static_cast<std::size_t>(n);
    if (CarrierLossError(errno)) {
      Lose();
      return bytes.size();
    }
    return 0;
  }

  bool InputReady() override {
    if (inHead_ < inLength_) return true;
    if (lost_) return false;
    // What is there, a block at a time: a caller who floods costs a system
    // call per block, not one per byte.
    ssize_t n;
    if (readSocket_) {
      n = ::recv(rfd_, in_, sizeof in_, MSG_DONTWAIT);
    } else {
      if (!nonBlocking_ && !Ready(rfd_, POLLIN)) return false;
      n = ::read(rfd_, in_, sizeof in_);
    }
    if (n > 0) {
      inHead_ = 0;
      inLength_ = static_cast<std::size_t>(n);
      return true;
    }
    if (n == 0 || CarrierLossError(errno)) Lose();  // end of input is the caller gone
    return false;
  }

  int Read() override {
    if (!InputReady()) return -1;
    return in_[inHead_++];
  }

  std::size_t ReadSome(std::uint8_t* buf, std::size_t max) override {
    if (!InputReady()) return 0;
    const std::size_t n = std::min(max, inLength_ - inHead_);
    std::memcpy(buf, in_ + inHead_, n);
    inHead_ += n;
    return n;
  }

  bool Carrier() override {
    if (lost_) return false;
    // Looked at again only after a moment: the kit asks after every few
    // keys, and a flood of them would cost a system call each time. A
    // hang-up still shows within a hundredth of a second.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const long long ms = now.tv_sec * 1000LL + now.tv_nsec / 1000000;
    if (carrierSeenMs_ >= 0 && ms >= carrierSeenMs_ && ms - carrierSeenMs_ < kCarrierFreshMs) return true;
    carrierSeenMs_ = ms;
    if (modem_) {
      int bits = 0;
      if (::ioctl(rfd_, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CD)) {
        Lose();
        return false;
      }
    }
    pollfd p{rfd_, static_cast<short>(POLLIN | POLLRDHUP), 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP))) Lose();
    return !lost_;
  }

  void SetDtr(bool raise) override {
    if (modem_) {
      int bit = TIOCM_DTR;
      ::ioctl(rfd_, raise ? TIOCMBIS : TIOCMBIC, &bit);
      return;
    }
    if (raise || lost_) return;
    // With no modem lines to drop, the connection itself is let go.
    if (readSocket_) ::shutdown(rfd_, SHUT_RDWR);
    if (writeSocket_ && wfd_ != rfd_) ::shutdown(wfd_, SHUT_RDWR);
    if (Owned()) {
      ::close(rfd_);
      rfd_ = wfd_ = -1;
    } else {
      Detach(rfd_);
      if (wfd_ != rfd_) Detach(wfd_);
    }
    Lose();
  }

  void PurgeInput() override {
    inHead_ = inLength_ = 0;
    if (lost_) return;
    if (tty_) {
      ::tcflush(rfd_, TCIFLUSH);
      return;
    }
    // Sockets and pipes have no flush: read what is there and drop it. The
    // bound keeps a flood from holding the door here.
    std::uint8_t buf[4096];
    for (int i = 0; i < 256; ++i) {
      ssize_t n;
      if (readSocket_) {
        n = ::recv(rfd_, buf, sizeof buf, MSG_DONTWAIT);
      } else {
        if (!nonBlocking_ && !Ready(rfd_, POLLIN)) return;
        n = ::read(rfd_, buf, sizeof buf);
      }
      if (n > 0) continue;
      if (n == 0 || CarrierLossError(errno)) Lose();
      return;
    }
  }

  void PurgeOutput() override {
    if (!lost_ && ::isatty(wfd_)) ::tcflush(wfd_, TCOFLUSH);
  }

  void FlushOutput() override {
    // Waits while the kernel still holds output for the caller, giving up
    // after a few seconds on a reader that takes nothing.
    for (int i = 0; i < 500 && !lost_; ++i) {
      int queued = 0;
      if (::ioctl(wfd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
      pollfd p{rfd_, static_cast<short>(POLLRDHUP), 0};
      ::poll(&p, 1, 10);
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) Lose();
    }
  }

  void Reclaim() override {
    if (lost_ || rfd_ < 0) return;
    if (haveMode_) {
      termios now;
      if (::tcgetattr(rfd_, &now) != 0 || !SameMode(now, mode_)) ::tcsetattr(rfd_, TCSANOW, &mode_);
    }
    if (readFlags_ >= 0 && ::fcntl(rfd_, F_GETFL) != readFlags_) ::fcntl(rfd_, F_SETFL, readFlags_);
    if (wfd_ != rfd_ && writeFlags_ >= 0 && ::fcntl(wfd_, F_GETFL) != writeFlags_) ::fcntl(wfd_, F_SETFL, writeFlags_);
  }

  int Fd() const override { return rfd_; }
  int WriteFd() const override { return wfd_; }
  bool Inheritable() const override { return true; }
  LineTraits Traits() const override {
    LineTraits t;
    t.socket = readSocket_;
    t.telnet = kind_ == LineKind::kTelnet || kind_ == LineKind::kConnectedTelnet;
    t.gather = true;
    t.relayed = kind_ == LineKind::kStdio || kind_ == LineKind::kConnected || kind_ == LineKind::kConnectedTelnet ||
                (readSocket_ && !IsNetworkSocket(rfd_));
    return t;
  }

 private:
  // The door opened the descriptor itself, and closes it.
  bool Owned() const {
    return kind_ == LineKind::kDevice || kind_ == LineKind::kConnected || kind_ == LineKind::kConnectedTelnet;
  }

  // Whether fd is ready for `events` now; a hung-up or failed descriptor is
  // the carrier gone.
  bool Ready(int fd, short events) {
    pollfd p{fd, events, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    if (p.revents & events) return true;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) Lose();
    return false;
  }

  void Lose() {
    lost_ = true;
    inHead_ = inLength_ = 0;
  }

  LineKind kind_;
  int rfd_, wfd_;
  bool readSocket_ = false, writeSocket_ = false, tty_ = false, modem_ = false, nonBlocking_ = false;
  bool lost_ = false;
  static constexpr long long kCarrierFreshMs = 10;
  long long carrierSeenMs_ = -1;  // when the carrier was last seen present
  // The mode and the flags the door keeps the line in.
  termios mode_{};
  bool haveMode_ = false;
  int readFlags_ = -1, writeFlags_ = -1;
  // What the last read took and the door has not read yet.
  std::uint8_t in_[4096];
  std::size_t inHead_ = 0, inLength_ = 0;
};

// Which kind an inherited socket is when nothing else says: the caller's
// own connection speaks telnet, a host's relay (a socket pair) carries the
// caller's bytes as they are, the host having spoken telnet itself.
enum class Inherited { kPlain, kTelnet, kBySocket };

std::unique_ptr<Line> OpenInherited(std::string_view number, Inherited how, std::string& why) {
  int fd = -1;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), fd);
  if (ec != std::errc() || end != number.data() + number.size() || fd < 0) {
    why = "\"" + std::string(number) + "\" is no descriptor number";
    return nullptr;
  }
  if (::fcntl(fd, F_GETFD) < 0) {
    why = "descriptor " + std::to_string(fd) + " is not open";
    return nullptr;
  }
  // Telnet is spoken over a connection: a handle that is no socket (a file,
  // a terminal, nothing the host meant) cannot be the caller's telnet line.
  if (how != Inherited::kPlain && !IsSocket(fd)) {
    why = "descriptor " + std::to_string(fd) + " is no socket";
    return nullptr;
  }
  const bool telnet = how == Inherited::kTelnet || (how == Inherited::kBySocket && IsNetworkSocket(fd));
  return std::make_unique<PosixLine>(telnet ? LineKind::kTelnet : LineKind::kInherited, fd, fd);
}

std::unique_ptr<Line> OpenDevice(const std::string& path, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = path + ": " + ErrorText(errno);
    return nullptr;
  }
  return std::make_unique<PosixLine>(LineKind::kDevice, fd, fd);
}

// "HOST:PORT", the host in brackets when it is an IPv6 address.
bool SplitHostPort(std::string_view text, std::string& host, std::string& port) {
  std::size_t colon;
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
    host = text.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    host = text.substr(0, colon);
    if (host.find(':') != std::string::npos) return false;  // an IPv6 address needs its brackets
  }
  port = text.substr(colon + 1);
  int number = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  return !host.empty() && ec == std::errc() && end == port.data() + port.size() && number >= 1 && number <= 65535;
}

// One connection attempt to one address, within the time left; the socket
// (blocking again, as child programs expect their line), or -1 with why.
int ConnectTo(const addrinfo& a, std::chrono::steady_clock::time_point deadline, std::string& why) {
  const int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
  if (fd < 0) {
    why = ErrorText(errno);
    return -1;
  }
  int err = ::connect(fd, a.ai_addr, a.ai_addrlen) == 0 ? 0 : errno;
  while (err == EINPROGRESS || err == EINTR) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      why = "no answer within " + std::to_string(kConnectMs / 1000) + " seconds";
      ::close(fd);
      return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;  // the deadline is looked at again
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  }
  if (err != 0) {
    why = ErrorText(err);
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// A line the door opens by connecting to a host that listens for it.
std::unique_ptr<Line> OpenConnected(std::string_view target, bool telnet, std::string& why) {
  std::string host, port;
  if (!SplitHostPort(target, host, port)) {
    why = "\"" + std::string(target) + "\" is no HOST:PORT";
    return nullptr;
  }
  const std::string where = host + " port " + port;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int r = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); r != 0) {
    why = "connecting to " + where + ": " + (r == EAI_SYSTEM ? ErrorText(errno) : std::string(::gai_strerror(r)));
    return nullptr;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectMs);
  int fd = -1;
  std::string last;
  for (const addrinfo* a = found; a && fd < 0; a = a->ai_next) fd = ConnectTo(*a, deadline, last);
  ::freeaddrinfo(found);
  if (fd < 0) {
    why = "connecting to " + where + ": " + last;
    return nullptr;
  }
  return std::make_unique<PosixLine>(telnet ? LineKind::kConnectedTelnet : LineKind::kConnected, fd, fd);
}

class PosixLineOpener : public LineOpener {
 public:
  std::unique_ptr<Line> Open(int port) override {
    std::string value;
    const std::string own = "DUDAZIR_LINE" + std::to_string(port);
    if (const char* v = std::getenv(own.c_str()); v && *v) {
      value = v;
    } else if (const char* any = std::getenv("DUDAZIR_LINE"); any && *any) {
      value = any;
    } else {
      if (port < 1) {
        why_ = "port " + std::to_string(port) + " has no line";
        return nullptr;
      }
      value = DefaultDeviceOf(port);
    }
    return OpenNamed(value);
  }

  std::string DefaultDeviceOf(int port) const override {
    const std::string own = "DUDAZIR_LINE" + std::to_string(port);
    for (const char* var : {own.c_str(), "DUDAZIR_LINE"})
      if (const char* v = std::getenv(var); v && *v) return {};
    return port < 1 ? std::string() : "/dev/ttyS" + std::to_string(port - 1);
  }

  std::unique_ptr<Line> OpenNamed(std::string_view value) override {
    why_.clear();
    if (value.empty()) return nullptr;
    if (value.starts_with("fd:")) return OpenInherited(value.substr(3), Inherited::kPlain, why_);
    if (value.starts_with("telnet:")) return OpenInherited(value.substr(7), Inherited::kTelnet, why_);
    if (value.starts_with("socket:")) return OpenInherited(value.substr(7), Inherited::kBySocket, why_);
    if (value.starts_with("tcp:")) return OpenConnected(value.substr(4), false, why_);
    if (value.starts_with("telnet-tcp:")) return OpenConnected(value.substr(11), true, why_);
    if (value == "stdio") {
      if (::fcntl(0, F_GETFD) < 0 || ::fcntl(1, F_GETFD) < 0) {
        why_ = "standard input or output is closed";
        return nullptr;
      }
      return std::make_unique<PosixLine>(LineKind::kStdio, 0, 1);
    }
    return OpenDevice(std::string(value), why_);
  }

  std::string Why() const override { return why_; }

 private:
  std::string why_;
};

}  // namespace

std::unique_ptr<LineOpener> MakeLineOpener() { return std::make_unique<PosixLineOpener>(); }

}  // namespace dudazir
