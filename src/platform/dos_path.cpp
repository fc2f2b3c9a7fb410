#include "platform/dos_path.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool EntryExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals name without regard to case, or empty.
std::string FindNoCase(const std::string& dir, std::string_view name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = ::readdir(d)) {
    const std::string_view entry(e->d_name);
    if (entry.size() == name.size() && ::strncasecmp(e->d_name, name.data(), name.size()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

}  // namespace

std::string DriveDirectory(char drive) {
  if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 32);
  if (drive < 'A' || drive > 'Z') return {};
  const std::string var = std::string("DUDAZIR_DRIVE_") + drive;
  const char* dir = std::getenv(var.c_str());
  return dir && *dir ? std::string(dir) : std::string();
}

ResolvedPath ResolveDosPath(std::string_view dos) {
  ResolvedPath out;
  bool onDrive = false;  // below a mapped drive's directory, which is its root
  int depth = 0;         // components below that root
  if (dos.empty()) {
    // No name at all names no file (and not the current directory).
    out.error = DosError::kFileNotFound;
    return out;
  }
  std::string base;
  if (dos.size() >= 2 && dos[1] == ':' &&
      ((dos[0] >= 'A' && dos[0] <= 'Z') || (dos[0] >= 'a' && dos[0] <= 'z'))) {
    base = DriveDirectory(dos[0]);
    if (base.empty()) {
      out.error = DosError::kPathNotFound;
      return out;
    }
    dos.remove_prefix(2);
    onDrive = true;
    // "X:name" and "X:\name" both start at the drive's directory.
  } else if (!dos.empty() && IsSeparator(dos[0])) {
    base = "/";
  }
  std::string path = base;
  bool missingParent = false;
  std::size_t i = 0;
  while (i < dos.size()) {
    while (i < dos.size() && IsSeparator(dos[i])) ++i;
    std::size_t j = i;
    while (j < dos.size() && !IsSeparator(dos[j])) ++j;
    if (j == i) break;
    const std::string_view comp = dos.substr(i, j - i);
    const bool last = j >= dos.size() || dos.find_first_not_of("\\/", j) == std::string_view::npos;
    i = j;
    if (comp == ".") continue;
    if (comp == "..") {
      // As on DOS, ".." at a drive's root stays there: a drive never
      // reaches above the directory it is mapped to.
      if (onDrive && depth == 0) continue;
      path = Join(path, comp);
      --depth;
      continue;
    }
    ++depth;
    std::string candidate = Join(path, comp);
    if (!missingParent && !EntryExists(candidate)) {
      const std::string match = FindNoCase(path, comp);
      if (!match.empty()) candidate = Join(path, match);
      else if (!last) missingParent = true;
    }
    path = std::move(candidate);
  }
  if (path.empty()) path = base.empty() ? "." : base;
  if (missingParent) out.error = DosError::kPathNotFound;
  out.host = std::move(path);
  return out;
}

int DosErrorFromErrno(int err, bool writing) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return DosError::kFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return DosError::kPathNotFound;
    case EMFILE: case ENFILE: return DosError::kTooManyOpenFiles;
    case EACCES: case EPERM: case EISDIR: case EROFS: case EEXIST: return DosError::kAccessDenied;
    case EBADF: return DosError::kInvalidHandle;
    case ENOMEM: return DosError::kNotEnoughMemory;
    case EINVAL: return DosError::kInvalidAccess;
    case EXDEV: return DosError::kNotSameDevice;
    case EBUSY: case ETXTBSY: case EAGAIN: case EINTR: return DosError::kSharingViolation;
    case ENOSPC: case EDQUOT: case EFBIG: return DosError::kDiskWriteError;
    default: return writing ? DosError::kDiskWriteError : DosError::kDiskReadError;
  }
}

bool IsTransientDosError(int dosError) {
  return dosError == DosError::kSharingViolation || dosError == DosError::kLockViolation;
}

bool MatchesDosPattern(std::string_view name, std::string_view pattern) {
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
    return MatchesDosPattern(name, pattern.substr(0, pattern.size() - 2));
  // Iterative wildcard match with one back-track point, ignoring ASCII case.
  auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || up(pattern[p]) == up(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}
