#include "platform/posix_lines.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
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

// Which of the three kinds a line is, and what its descriptor can do.
enum class LineKind { kInherited, kTelnet, kStdio, kDevice };

bool IsSocket(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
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
    if (kind_ == LineKind::kDevice && rfd_ >= 0) ::close(rfd_);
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
    if (havePending_) return true;
    if (lost_) return false;
    std::uint8_t b;
    ssize_t n;
    if (readSocket_) {
      n = ::recv(rfd_, &b, 1, MSG_DONTWAIT);
    } else {
      if (!nonBlocking_ && !Ready(rfd_, POLLIN)) return false;
      n = ::read(rfd_, &b, 1);
    }
    if (n == 1) {
      pending_ = b;
      havePending_ = true;
      return true;
    }
    if (n == 0 || CarrierLossError(errno)) Lose();  // end of input is the caller gone
    return false;
  }

  int Read() override {
    if (!InputReady()) return -1;
    havePending_ = false;
    return pending_;
  }

  bool Carrier() override {
    if (lost_) return false;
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
    if (kind_ == LineKind::kDevice) {
      ::close(rfd_);
      rfd_ = wfd_ = -1;
    } else {
      Detach(rfd_);
      if (wfd_ != rfd_) Detach(wfd_);
    }
    Lose();
  }

  void PurgeInput() override {
    havePending_ = false;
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
    t.telnet = kind_ == LineKind::kTelnet;
    t.gather = true;
    return t;
  }

 private:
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
    havePending_ = false;
  }

  LineKind kind_;
  int rfd_, wfd_;
  bool readSocket_ = false, writeSocket_ = false, tty_ = false, modem_ = false, nonBlocking_ = false;
  bool lost_ = false;
  // The mode and the flags the door keeps the line in.
  termios mode_{};
  bool haveMode_ = false;
  int readFlags_ = -1, writeFlags_ = -1;
  bool havePending_ = false;  // at most one byte is held back from the kernel's buffer
  std::uint8_t pending_ = 0;
};

std::unique_ptr<Line> OpenInherited(std::string_view number, LineKind kind) {
  int fd = -1;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), fd);
  if (ec != std::errc() || end != number.data() + number.size() || fd < 0) return nullptr;
  if (::fcntl(fd, F_GETFD) < 0) return nullptr;
  // Telnet is spoken over a connection: a handle that is no socket (a file,
  // a terminal, nothing the host meant) cannot be the caller's telnet line.
  if (kind == LineKind::kTelnet && !IsSocket(fd)) return nullptr;
  return std::make_unique<PosixLine>(kind, fd, fd);
}

std::unique_ptr<Line> OpenDevice(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixLine>(LineKind::kDevice, fd, fd);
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
      if (port < 1) return nullptr;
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
    if (value.empty()) return nullptr;
    if (value.starts_with("fd:")) return OpenInherited(value.substr(3), LineKind::kInherited);
    if (value.starts_with("telnet:")) return OpenInherited(value.substr(7), LineKind::kTelnet);
    if (value == "stdio") {
      if (::fcntl(0, F_GETFD) < 0 || ::fcntl(1, F_GETFD) < 0) return nullptr;
      return std::make_unique<PosixLine>(LineKind::kStdio, 0, 1);
    }
    return OpenDevice(std::string(value));
  }
};

}  // namespace

std::unique_ptr<LineOpener> MakeLineOpener() { return std::make_unique<PosixLineOpener>(); }

}  // namespace dudazir
