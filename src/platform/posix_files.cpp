#include "platform/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>

#include "platform/dos_path.h"

namespace dudazir {

namespace {

// What an open that was refused tells, as the DOS error: a link the open
// would not follow, or a device or FIFO with nothing behind it, is a file the
// door may not use.
int OpenError(int err, bool writing) {
  if (err == ELOOP || err == ENXIO || err == ENODEV) return DosError::kAccessDenied;
  return DosErrorFromErrno(err, writing);
}

// Opens a host path. Never waits: a FIFO or a device opens without blocking
// and is then refused, as is a directory; only a regular file is handed out,
// in blocking mode again.
int OpenRegular(const std::string& host, int flags, mode_t mode, int& error) {
  int fd;
  do fd = ::open(host.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = OpenError(errno, (flags & O_ACCMODE) != O_RDONLY);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = DosError::kAccessDenied;
    return -1;
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

}  // namespace

std::string PosixFiles::BesideName(const std::string& hostPath) {
  const std::size_t cut = hostPath.find_last_of('/');
  const std::string dir = cut == std::string::npos ? std::string() : hostPath.substr(0, cut + 1);
  const std::string name = cut == std::string::npos ? hostPath : hostPath.substr(cut + 1);
  return dir + "." + name + ".new";
}

FileHandle PosixFiles::Open(std::string_view dosPath, OpenMode mode, int& error) {
  error = 0;
  const ResolvedPath path = ResolveDosPath(dosPath);
  if (path.error) {
    error = path.error;
    return {};
  }
  // A file the door writes is never reached through a link planted in its place.
  int flags = O_NOFOLLOW;
  switch (mode) {
    case OpenMode::kRead:
      flags = O_RDONLY;
      break;
    case OpenMode::kWrite:
      flags |= O_WRONLY;
      break;
    case OpenMode::kReadWrite:
      flags |= O_RDWR;
      break;
    case OpenMode::kAppend:
      flags |= O_WRONLY | O_APPEND;
      break;
    case OpenMode::kCreate:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
  }
  const int fd = OpenRegular(path.host, flags, 0644, error);
  if (mode == OpenMode::kCreate) ForgetDosPathLookups();
  if (fd < 0) return {};
  return FileHandle(fd);
}

int PosixFiles::Remove(std::string_view dosPath) {
  const ResolvedPath path = ResolveDosPath(dosPath);
  if (path.error) return path.error;
  const int removed = ::unlink(path.host.c_str());
  ForgetDosPathLookups();
  if (removed != 0) return DosErrorFromErrno(errno, true);
  return 0;
}

int PosixFiles::Rename(std::string_view fromDosPath, std::string_view toDosPath) {
  const ResolvedPath from = ResolveDosPath(fromDosPath);
  if (from.error) return from.error;
  const ResolvedPath to = ResolveDosPath(toDosPath);
  if (to.error) return to.error;
  const int renamed = ::rename(from.host.c_str(), to.host.c_str());
  ForgetDosPathLookups();
  if (renamed != 0) return DosErrorFromErrno(errno, true);
  return 0;
}

FileHandle PosixFiles::CreateBeside(std::string_view dosPath, std::string& name, int& error) {
  error = 0;
  const ResolvedPath target = ResolveDosPath(dosPath);
  if (target.error) {
    error = target.error;
    return {};
  }
  // The new file takes the old one's permissions, or the usual ones of a new file.
  mode_t mode;
  struct stat old;
  if (::lstat(target.host.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) {
      error = DosError::kAccessDenied;
      return {};
    }
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  name = BesideName(target.host);
  // One fixed name: a stop at any moment leaves at most this one file, which
  // the next write takes over. Whatever holds the name now (a file left by a
  // run that was killed, a planted link) is dropped, never written through.
  ::unlink(name.c_str());
  const int fd = OpenRegular(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600, error);
  ForgetDosPathLookups();
  if (fd < 0) return {};
  if (::fchmod(fd, mode) != 0) {
    error = DosErrorFromErrno(errno, true);
    ::close(fd);
    ::unlink(name.c_str());
    return {};
  }
  return FileHandle(fd);
}

bool PosixFiles::Exists(std::string_view dosPath) {
  const ResolvedPath path = ResolveDosPath(dosPath);
  if (path.error) return false;
  struct stat st;
  return ::stat(path.host.c_str(), &st) == 0;
}

std::vector<DirEntry> PosixFiles::List(std::string_view dosPattern) {
  std::vector<DirEntry> out;
  const std::size_t cut = dosPattern.find_last_of("\\/:");
  const std::string_view dirPart = cut == std::string_view::npos ? std::string_view() : dosPattern.substr(0, cut + 1);
  const std::string_view pattern = cut == std::string_view::npos ? dosPattern : dosPattern.substr(cut + 1);
  std::string dir;
  if (dirPart.empty()) {
    dir = ".";
  } else {
    const ResolvedPath path = ResolveDosPath(dirPart);
    if (path.error) return out;
    dir = path.host;
  }
  const std::optional<std::vector<std::string>> names = DirectoryNames(dir);
  if (!names) return out;
  for (const std::string& name : *names) {
    if (name == "." || name == "..") continue;
    if (!MatchesDosPattern(name, pattern)) continue;
    DirEntry entry;
    entry.name = name;
    struct stat st;
    const std::string full = dir + "/" + entry.name;
    entry.isDir = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    entry.hidden = name[0] == '.';
    out.push_back(std::move(entry));
  }
  return out;
}

std::string PosixFiles::CurrentDir() {
  char buf[4096];
  if (!::getcwd(buf, sizeof buf)) return ".";
  return buf;
}

int PosixFiles::ChangeDir(const std::string& hostDir) {
  const int changed = ::chdir(hostDir.c_str());
  ForgetDosPathLookups();  // every relative path it knew now means another
  if (changed != 0) return DosErrorFromErrno(errno, false);
  return 0;
}

bool PosixFiles::FreeSpace(char drive, std::int64_t& bytes) {
  const std::string dir = DriveDirectory(drive);
  if (dir.empty()) return false;
  struct statvfs st;
  if (::statvfs(dir.c_str(), &st) != 0) return false;
  bytes = static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
  return true;
}

}  // namespace dudazir
