#include "platform/dos_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <vector>

namespace dudazir {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// What the resolver has learnt of the file system while a DosPathLookups
// lives: whether a path exists, and what a directory holds (in directory
// order; no value when it cannot be listed).
struct Lookups {
  std::unordered_map<std::string, bool> exists;
  std::unordered_map<std::string, std::optional<std::vector<std::string>>> listings;
};
Lookups* activeLookups = nullptr;
int lookupScopes = 0;

bool EntryExists(const std::string& path) {
  if (activeLookups) {
    const auto known = activeLookups->exists.find(path);
    if (known != activeLookups->exists.end()) return known->second;
  }
  struct stat st;
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  if (activeLookups) activeLookups->exists.emplace(path, exists);
  return exists;
}

std::optional<std::vector<std::string>> ListDirectory(const std::string& dir) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  return names;
}

// The live lookups' listing of dir, made now when it is not there yet.
const std::optional<std::vector<std::string>>& KnownNames(const std::string& dir) {
  const std::string key = dir.empty() ? "." : dir;
  auto known = activeLookups->listings.find(key);
  if (known == activeLookups->listings.end()) known = activeLookups->listings.emplace(key, ListDirectory(key)).first;
  return known->second;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The entry of dir whose name equals name without regard to case, or empty.
std::string FindNoCase(const std::string& dir, std::string_view name) {
  if (activeLookups) {
    const std::optional<std::vector<std::string>>& names = KnownNames(dir);
    if (names)
      for (const std::string& entry : *names)
        if (SameNoCase(entry, name)) return entry;
    return {};
  }
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (SameNoCase(e->d_name, name)) {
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

// The path as written, when every component but the last exists as written
// (as it does for nearly every file a door opens): the last one is then the
// only one to look for in any case. Empty when the walk must decide, which
// it does for "..", whose meaning at a drive's root is not the host's.
std::optional<std::string> ResolveAsWritten(const std::string& base, std::string_view dos) {
  std::vector<std::string_view> parts;
  for (std::size_t i = 0; i < dos.size();) {
    while (i < dos.size() && IsSeparator(dos[i])) ++i;
    std::size_t j = i;
    while (j < dos.size() && !IsSeparator(dos[j])) ++j;
    const std::string_view comp = dos.substr(i, j - i);
    i = j;
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") return std::nullopt;
    parts.push_back(comp);
  }
  if (parts.empty()) return std::nullopt;
  std::string parent = base;
  for (std::size_t k = 0; k + 1 < parts.size(); ++k) parent = Join(parent, parts[k]);
  std::string path = Join(parent, parts.back());
  if (EntryExists(path)) return path;
  // The base itself is never looked at: the walk does not look at it either.
  if (parts.size() > 1 && !EntryExists(parent)) return std::nullopt;
  const std::string match = FindNoCase(parent, parts.back());
  return match.empty() ? path : Join(parent, match);
}

}  // namespace

DosPathLookups::DosPathLookups() {
  if (lookupScopes++ == 0) activeLookups = new Lookups;
}

DosPathLookups::~DosPathLookups() {
  if (--lookupScopes == 0) {
    delete activeLookups;
    activeLookups = nullptr;
  }
}

std::optional<std::vector<std::string>> DirectoryNames(const std::string& hostDir) {
  if (activeLookups) return KnownNames(hostDir);
  return ListDirectory(hostDir);
}

void ForgetDosPathLookups() {
  if (!activeLookups) return;
  activeLookups->exists.clear();
  activeLookups->listings.clear();
}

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
  if (dos.size() >= 2 && dos[1] == ':' && ((dos[0] >= 'A' && dos[0] <= 'Z') || (dos[0] >= 'a' && dos[0] <= 'z'))) {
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
  if (std::optional<std::string> written = ResolveAsWritten(base, dos)) {
    out.host = std::move(*written);
    return out;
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
      if (!match.empty())
        candidate = Join(path, match);
      else if (!last)
        missingParent = true;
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
    case 0:
      return 0;
    case ENOENT:
      return DosError::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosError::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return DosError::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EEXIST:
      return DosError::kAccessDenied;
    case EBADF:
      return DosError::kInvalidHandle;
    case ENOMEM:
      return DosError::kNotEnoughMemory;
    case EINVAL:
      return DosError::kInvalidAccess;
    case EXDEV:
      return DosError::kNotSameDevice;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
    case EINTR:
      return DosError::kSharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DosError::kDiskWriteError;
    default:
      return writing ? DosError::kDiskWriteError : DosError::kDiskReadError;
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

}  // namespace dudazir
