#include "platform/console_socket.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <cstdio>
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

// What is at a socket's path: nothing, a socket whose door is gone (nobody
// accepts on it any more), a live node's socket (its pid when known), or
// something that is no socket; or the path cannot be used (errno says why).
// A full backlog counts as live.
enum class NameState { kFree, kStale, kLive, kInTheWay, kFailed };

NameState LookAt(const std::string& path, pid_t* livePid = nullptr, struct stat* seen = nullptr) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? NameState::kFree : NameState::kFailed;
  if (seen) *seen = st;
  if (!S_ISSOCK(st.st_mode)) return NameState::kInTheWay;
  const int fd = Connect(path, /*nonBlockingConnect=*/true);
  if (fd >= 0) {
    uid_t uid = 0;
    pid_t pid = 0;
    if (livePid && ConsolePeer(fd, uid, pid)) *livePid = pid;
    ::close(fd);
    return NameState::kLive;
  }
  if (errno == ENOENT) return NameState::kFree;
  return errno == ECONNREFUSED ? NameState::kStale : NameState::kLive;
}

// Removes a stale socket, unless the name has been taken by another since it was looked at.
void RemoveStale(const std::string& path, const struct stat& seen) {
  struct stat now {};
  if (::lstat(path.c_str(), &now) == 0 && now.st_dev == seen.st_dev && now.st_ino == seen.st_ino)
    ::unlink(path.c_str());
}

// Binds fd to path, replacing a stale socket there; the state of the name
// when it could not be had.
NameState Bind(int fd, const std::string& path, pid_t* livePid) {
  sockaddr_un addr;
  if (!FillAddress(path, addr)) {
    errno = ENAMETOOLONG;
    return NameState::kFailed;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Made 0600 from the start: no moment in which another user could connect.
    const mode_t old = ::umask(0177);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    const int err = errno;
    ::umask(old);
    if (bound) return NameState::kFree;
    if (err != EADDRINUSE) {
      errno = err;
      return NameState::kFailed;
    }
    struct stat seen {};
    const NameState state = LookAt(path, livePid, &seen);
    if (state != NameState::kStale) return state == NameState::kFree ? NameState::kLive : state;
    RemoveStale(path, seen);  // left by a door that was killed
  }
  return NameState::kLive;
}

class PosixConsoleSockets final : public ConsoleSockets {
 public:
  ~PosixConsoleSockets() override { PosixConsoleSockets::Close(); }

  int Listen(int node) override {
    Close();
    notice_.clear();
    if (!ConsoleServingEnabled()) return -1;
    const std::string dir = ConsoleRunDir();
    std::string problem;
    if (!PrepareConsoleRunDir(dir, problem)) {
      notice_ = "The sysop console is not served: " + problem;
      return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const std::string own = ConsoleSocketPath(dir, node);
    pid_t other = 0;
    NameState state = Bind(fd, own, &other);
    std::string path = own;
    if (state == NameState::kLive || state == NameState::kInTheWay) {
      // Another live node has the name (a second board on this machine with
      // a node of that number): this one serves a name of its own meanwhile.
      path = ConsoleSocketPathOf(dir, ProvisionalName(node));
      if (Bind(fd, path, nullptr) == NameState::kFree) {
        notice_ = own +
                  (state == NameState::kLive
                       ? " is served by another live node" + (other > 0 ? " (pid " + std::to_string(other) + ")" : "")
                       : " is in the way (not a socket)") +
                  ": this node serves its console as " + path + " until that name is free";
        state = NameState::kFree;
      }
    }
    struct stat st {};
    if (state != NameState::kFree || ::listen(fd, 16) != 0 || ::stat(path.c_str(), &st) != 0) {
      const int err = errno;
      notice_ = "The sysop console is not served: cannot make " + path + " (" + std::strerror(err) + ")";
      if (state == NameState::kFree) ::unlink(path.c_str());
      ::close(fd);
      return -1;
    }
    ::chmod(path.c_str(), 0600);
    fd_ = fd;
    path_ = path;
    ownPath_ = own;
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
    ownPath_.clear();
  }

  std::string Notice() const override { return notice_; }
  bool Provisional() const override { return fd_ >= 0 && path_ != ownPath_; }

  bool TakeOwnName() override {
    if (!Provisional()) return false;
    struct stat seen {};
    const NameState state = LookAt(ownPath_, nullptr, &seen);
    if (state == NameState::kStale) RemoveStale(ownPath_, seen);
    if (state != NameState::kFree && state != NameState::kStale) return false;
    // A second name for the listening socket, never over one another node
    // made meanwhile; then the provisional name goes.
    if (::link(path_.c_str(), ownPath_.c_str()) != 0) return false;
    ::unlink(path_.c_str());
    path_ = ownPath_;
    return true;
  }

 private:
  static std::string ProvisionalName(int node) {
    return "node" + std::to_string(node) + "-" + std::to_string(::getpid()) + ".sock";
  }

  int fd_ = -1;
  std::string path_, ownPath_, notice_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

}  // namespace

std::string ConsoleRunDir() {
  if (const char* v = std::getenv("DUDAZIR_RUN_DIR"); v && *v) return v;
  if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && *v) return std::string(v) + "/dudazir";
  return "/tmp/dudazir-" + std::to_string(::geteuid());
}

uid_t RunDirOwnerFor(const std::string& dir) {
  std::string_view d(dir);
  while (d.size() > 1 && d.back() == '/') d.remove_suffix(1);
  constexpr std::string_view kTmp = "/tmp/dudazir-";
  if (d.starts_with(kTmp)) {
    const std::string_view digits = d.substr(kTmp.size());
    uid_t uid = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), uid);
    if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size() && digits.size() <= 10 &&
        std::to_string(uid) == digits)
      return uid;
  }
  return ::geteuid();
}

namespace {

std::string ModeText(mode_t mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

// What is wrong with what lstat found at a run dir's path for uid's nodes;
// empty when nothing is.
std::string RunDirProblem(const std::string& dir, const struct stat& st, uid_t uid) {
  if (S_ISLNK(st.st_mode)) return dir + " is a symbolic link, not a directory";
  if (!S_ISDIR(st.st_mode)) return dir + " is not a directory";
  if (st.st_uid != uid) return dir + " belongs to uid " + std::to_string(st.st_uid) + ", not " + std::to_string(uid);
  if (st.st_mode & 077) return dir + " has mode " + ModeText(st.st_mode) + ", open to others, not 0700";
  return {};
}

}  // namespace

TrustedRunDir::TrustedRunDir(const std::string& dir, uid_t uid) : path_(dir), uid_(uid) {
  struct stat st {};
  if (dir.empty() || ::lstat(dir.c_str(), &st) != 0) {
    missing_ = dir.empty() || errno == ENOENT || errno == ENOTDIR;
    if (!missing_) problem_ = dir + ": " + std::strerror(errno);
    return;
  }
  problem_ = RunDirProblem(dir, st, uid);
  if (!problem_.empty()) return;
  // The directory checked is the one used: opened without following a link,
  // and looked at again through the descriptor.
  const int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat again {};
  if (fd < 0 || ::fstat(fd, &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino) {
    if (fd >= 0) ::close(fd);
    problem_ = dir + " changed while it was being checked";
    return;
  }
  problem_ = RunDirProblem(dir, again, uid);
  if (!problem_.empty()) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

TrustedRunDir::TrustedRunDir(TrustedRunDir&& o) noexcept
    : fd_(o.fd_), missing_(o.missing_), path_(std::move(o.path_)), problem_(std::move(o.problem_)), uid_(o.uid_) {
  o.fd_ = -1;
}

TrustedRunDir& TrustedRunDir::operator=(TrustedRunDir&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    missing_ = o.missing_;
    path_ = std::move(o.path_);
    problem_ = std::move(o.problem_);
    uid_ = o.uid_;
    o.fd_ = -1;
  }
  return *this;
}

TrustedRunDir::~TrustedRunDir() {
  if (fd_ >= 0) ::close(fd_);
}

int TrustedRunDir::Connect(const std::string& name) const {
  if (fd_ < 0 || name.empty() || name.find('/') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  // The checked directory by its descriptor: a name swapped in since is not followed.
  const int fd = ConnectConsoleSocket("/proc/self/fd/" + std::to_string(fd_) + "/" + name);
  if (fd >= 0 || errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return fd;
  return ConnectConsoleSocket(ConsoleSocketPathOf(path_, name));  // no /proc: the peer check still holds
}

bool TrustedRunDir::Names(std::vector<std::string>& names) const {
  names.clear();
  if (fd_ < 0) {
    errno = EINVAL;
    return false;
  }
  const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return false;
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name(e->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(d);
  return true;
}

bool ConsolePeer(int fd, uid_t& uid, pid_t& pid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  uid = cred.uid;
  pid = cred.pid;
  return true;
}

std::string ConsoleSocketPath(const std::string& dir, int node) {
  return ConsoleSocketPathOf(dir, "node" + std::to_string(node) + ".sock");
}

std::string ConsoleSocketPathOf(const std::string& dir, const std::string& name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

bool PrepareConsoleRunDir(const std::string& dir, std::string& problem) {
  problem.clear();
  if (dir.empty()) {
    problem = "no run dir";
    return false;
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 && errno == ENOENT) {
    // Missing parents of a named run directory are made as ordinary directories.
    for (std::size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1))
      ::mkdir(dir.substr(0, at).c_str(), 0755);
    if (::mkdir(dir.c_str(), 0700) == 0)
      ::chmod(dir.c_str(), 0700);  // made here: private whatever the umask
    else if (errno != EEXIST) {
      problem = "cannot make " + dir + " (" + std::strerror(errno) + ")";
      return false;
    }
  }
  // In /tmp another user could have made the name first; a directory that
  // others may write to could hold their sockets and links.
  const TrustedRunDir checked(dir, ::geteuid());
  if (checked.Trusted()) return true;
  problem = checked.Missing() ? dir + " cannot be made" : checked.Problem();
  return false;
}

bool ConsoleServingEnabled() {
  const char* v = std::getenv("DUDAZIR_ATTACH");
  return !(v && std::string_view(v) == "0");
}

bool ConsolePeerAllowed(int fd) {
  uid_t uid = 0;
  pid_t pid = 0;
  return ConsolePeer(fd, uid, pid) && (uid == 0 || uid == ::geteuid());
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
