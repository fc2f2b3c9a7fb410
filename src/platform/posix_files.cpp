#include "platform/posix_files.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/dos_path.h"

FileHandle PosixFiles::Open(std::string_view dosPath, OpenMode mode, int& error) {
  error = 0;
  const ResolvedPath path = ResolveDosPath(dosPath);
  if (path.error) {
    error = path.error;
    return {};
  }
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kWrite: flags |= O_WRONLY; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kAppend: flags |= O_WRONLY | O_APPEND; break;
    case OpenMode::kCreate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
  }
  int fd;
  do fd = ::open(path.host.c_str(), flags, 0644);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = DosErrorFromErrno(errno, mode != OpenMode::kRead);
    return {};
  }
  // A directory is no file, whatever the mode.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    error = DosError::kAccessDenied;
    return {};
  }
  return FileHandle(fd);
}

int PosixFiles::Remove(std::string_view dosPath) {
  const ResolvedPath path = ResolveDosPath(dosPath);
  if (path.error) return path.error;
  if (::unlink(path.host.c_str()) != 0) return DosErrorFromErrno(errno, true);
  return 0;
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
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    const std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    if (!MatchesDosPattern(name, pattern)) continue;
    DirEntry entry;
    entry.name = e->d_name;
    struct stat st;
    const std::string full = dir + "/" + entry.name;
    entry.isDir = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    entry.hidden = !name.empty() && name[0] == '.';
    out.push_back(std::move(entry));
  }
  ::closedir(d);
  return out;
}

std::string PosixFiles::CurrentDir() {
  char buf[4096];
  if (!::getcwd(buf, sizeof buf)) return ".";
  return buf;
}

int PosixFiles::ChangeDir(const std::string& hostDir) {
  if (::chdir(hostDir.c_str()) != 0) return DosErrorFromErrno(errno, false);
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
