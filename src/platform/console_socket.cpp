#include "platform/console_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace dudazir {

namespace {

// What the kernel keeps for a console that does not read: past it the door
// drops the console's packets and later sends it the whole screen.
constexpr int kSendBufferBytes = 64 * 1024;

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

int Connect(const std::string& path, bool nonBlockingConnect) {
  sockaddr_un addr;
  if (!FillAddress(path, addr)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | (nonBlockingConnect ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) return -1;
  int rc;
  do rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// A socket at the path whose door is gone: nobody accepts on it any more.
// A live node's socket, a full backlog, or anything that is not a socket
// is left alone.
bool IsStaleSocket(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISSOCK(st.st_mode)) return false;
  const int fd = Connect(path, /*nonBlockingConnect=*/true);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == ECONNREFUSED || errno == ENOENT;
}

class PosixConsoleSockets : public ConsoleSockets {
 public:
  ~PosixConsoleSockets() override { Close(); }

  int Listen(int node) override {
    Close();
    if (!ConsoleServingEnabled()) return -1;
    const std::string dir = ConsoleRunDir();
    if (!PrepareConsoleRunDir(dir)) return -1;
    const std::string path = ConsoleSocketPath(dir, node);
    sockaddr_un addr;
    if (!FillAddress(path, addr)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    bool bound = false;
    for (int attempt = 0; attempt < 2 && !bound; ++attempt) {
      // Made 0600 from the start: no moment in which another user could connect.
      const mode_t old = ::umask(0177);
      bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
      const int err = errno;
      ::umask(old);
      if (bound) break;
      if (err != EADDRINUSE || !IsStaleSocket(path)) break;
      ::unlink(path.c_str());  // left by a door that was killed
    }
    struct stat st {};
    if (!bound || ::listen(fd, 16) != 0 || ::stat(path.c_str(), &st) != 0) {
      if (bound) ::unlink(path.c_str());
      ::close(fd);
      return -1;
    }
    ::chmod(path.c_str(), 0600);
    fd_ = fd;
    path_ = path;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    return fd_;
  }

  int Accept() override {
    if (fd_ < 0) return -1;
    for (;;) {
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (c < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return -1;
      }
      if (!ConsolePeerAllowed(c)) {
        ::close(c);  // nothing sent: the peer learns only that it was refused
        continue;
      }
      const int size = kSendBufferBytes;
      ::setsockopt(c, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
      return c;
    }
  }

  void Close() override {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    // Only the socket this door made: a name that another door has taken
    // since is left to it.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) ::unlink(path_.c_str());
    path_.clear();
  }

 private:
  int fd_ = -1;
  std::string path_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

}  // namespace

std::string ConsoleRunDir() {
  if (const char* v = std::getenv("DUDAZIR_RUN_DIR"); v && *v) return v;
  if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && *v) return std::string(v) + "/dudazir";
  return "/tmp/dudazir-" + std::to_string(::geteuid());
}

std::string ConsoleSocketPath(const std::string& dir, int node) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  return path + "node" + std::to_string(node) + ".sock";
}

bool PrepareConsoleRunDir(const std::string& dir) {
  if (dir.empty()) return false;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) return false;
    // Missing parents of a named run directory are made as ordinary directories.
    for (std::size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1))
      ::mkdir(dir.substr(0, at).c_str(), 0755);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (::lstat(dir.c_str(), &st) != 0) return false;
  }
  // Not a symbolic link, and the door's own: in /tmp another user could have
  // made the name first.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return false;
  return true;
}

bool ConsoleServingEnabled() {
  const char* v = std::getenv("DUDAZIR_ATTACH");
  return !(v && std::string_view(v) == "0");
}

bool ConsolePeerAllowed(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  return cred.uid == 0 || cred.uid == ::geteuid();
}

int ConnectConsoleSocket(const std::string& path) {
  const int fd = Connect(path, /*nonBlockingConnect=*/false);
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

int SendConsolePacket(int fd, std::span<const std::uint8_t> bytes) {
  for (;;) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) return 1;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) return 0;
    return -1;
  }
}

int SendConsolePacket(int fd, const std::string& packet) {
  return SendConsolePacket(fd, {reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size()});
}

long ReceiveConsolePacket(int fd, std::uint8_t* buf, std::size_t size) {
  for (;;) {
    // MSG_TRUNC: the packet's whole length, so that one too long for the
    // buffer is seen as such and not taken cut.
    const ssize_t n = ::recv(fd, buf, size, MSG_DONTWAIT | MSG_TRUNC);
    if (n > static_cast<ssize_t>(size)) return -2;
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
    return -2;
  }
}

std::unique_ptr<ConsoleSockets> MakeConsoleSockets() { return std::make_unique<PosixConsoleSockets>(); }

std::string ProgramShortName() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  const std::string_view path(buf, static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace dudazir
