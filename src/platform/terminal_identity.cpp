#include "platform/terminal_identity.h"

#include <termios.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <charconv>

namespace dudazir {

namespace {

// The character devices /dev/tty (5, 0), /dev/console (5, 1) and /dev/ptmx (5, 2).
constexpr unsigned kAliasMajor = 5;

DeviceId OfStat(const struct stat& st) {
  if (S_ISCHR(st.st_mode)) return {static_cast<std::uint64_t>(st.st_rdev), 0};
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The terminal behind a tty descriptor: a master stands for its slave, and a
// descriptor opened through /dev/tty or /dev/console for the real device.
std::optional<DeviceId> TerminalOf(int fd) {
  unsigned int ptyNumber = 0;
  if (::ioctl(fd, TIOCGPTN, &ptyNumber) == 0) {
    struct stat slave;
    if (::stat(("/dev/pts/" + std::to_string(ptyNumber)).c_str(), &slave) == 0) return OfStat(slave);
  }
  unsigned int dev = 0;  // the kernel's own encoding of the device number
  if (::ioctl(fd, TIOCGDEV, &dev) == 0)
    return DeviceId{static_cast<std::uint64_t>(makedev((dev >> 8) & 0xFFF, (dev & 0xFF) | ((dev >> 12) & 0xFFF00))), 0};
  return std::nullopt;
}

bool ParseFd(std::string_view text, int& fd) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fd);
  return ec == std::errc() && end == text.data() + text.size() && fd >= 0;
}

}  // namespace

std::optional<DeviceId> DeviceOfFd(int fd) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
  if (S_ISCHR(st.st_mode) && ::isatty(fd))
    if (auto t = TerminalOf(fd)) return t;
  return OfStat(st);
}

std::optional<DeviceId> DeviceOfPath(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // The aliases /dev/tty and /dev/console are told by what they open (with
  // O_NOCTTY | O_NONBLOCK: not taken as the controlling terminal, no wait).
  // Nothing else is opened: opening a serial port would raise its DTR.
  if (S_ISCHR(st.st_mode) && major(st.st_rdev) == kAliasMajor && minor(st.st_rdev) <= 1) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      std::optional<DeviceId> id = DeviceOfFd(fd);
      ::close(fd);
      if (id) return id;
    }
  }
  return OfStat(st);
}

bool SameDevice(int fdA, int fdB) {
  const auto a = DeviceOfFd(fdA), b = DeviceOfFd(fdB);
  return a && b && *a == *b;
}

LineDevices DevicesOfLineSetting(std::string_view value) {
  LineDevices out;
  auto addFd = [&](int fd) {
    if (auto id = DeviceOfFd(fd)) out.devices.push_back(*id);
  };
  int fd = -1;
  if (value == "stdio") {
    addFd(0);
    addFd(1);
  } else if (value.starts_with("tcp:") || value.starts_with("telnet-tcp:")) {
    // A connection the door makes itself: never a terminal.
  } else if (value.starts_with("fd:") || value.starts_with("telnet:") || value.starts_with("socket:")) {
    if (ParseFd(value.substr(value.find(':') + 1), fd))
      addFd(fd);
    else
      out.known = false;
  } else if (auto id = DeviceOfPath(std::string(value))) {
    out.devices.push_back(*id);
  }
  return out;
}

bool LeadsTheSessionOf(int fd) {
  if (!::isatty(fd)) return false;
  const pid_t self = ::getpid();
  return ::getsid(0) == self && ::tcgetsid(fd) == self;
}

}  // namespace dudazir
