// DOS-style paths on Linux: "\" and "/" both separate, "X:" maps to the
// directory in DUDAZIR_DRIVE_X, a path that starts with a separator is from
// "/", and a component that does not exist as written is matched against the
// directory's entries without regard to case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"

namespace dudazir {

struct ResolvedPath {
  std::string host;  // the host path to open
  int error = 0;     // DOS error when the path cannot name anything: 2 for an empty
                     // name, 3 (path not found) for an unmapped drive or a missing directory
};

ResolvedPath ResolveDosPath(std::string_view dosPath);

// While one lives, the resolver keeps what it learns (which paths exist,
// what a directory holds) instead of asking again, so that a step looking
// for many files of one directory, most of them absent, lists it once.
// Scopes nest; the outermost one's end forgets everything. Keep one to a
// single step: a file another program puts there meanwhile is seen by the
// next step, not by this one.
class DosPathLookups {
 public:
  DosPathLookups();
  ~DosPathLookups();
  DosPathLookups(const DosPathLookups&) = delete;
  DosPathLookups& operator=(const DosPathLookups&) = delete;
};

// The names in a host directory ("" is the current one), in directory order,
// "." and ".." among them; none when it cannot be listed. While a
// DosPathLookups lives, each directory is listed once.
std::optional<std::vector<std::string>> DirectoryNames(const std::string& hostDir);

// Forgets what the live DosPathLookups learnt: this program has just
// created, replaced or removed a file, or changed its current directory.
void ForgetDosPathLookups();

// The directory a drive letter maps to, empty when unmapped.
std::string DriveDirectory(char drive);

// DOS error number for an errno value (ENOENT 2, ENOTDIR 3, EACCES 5, ...).
int DosErrorFromErrno(int err, bool writing);

// Errors worth another attempt: the file is held by someone else for now.
bool IsTransientDosError(int dosError);

// True when name matches a DOS wildcard pattern (* and ?), ignoring case. As
// on DOS, an extension of "*" also matches a name without one ("*.*" is every name).
bool MatchesDosPattern(std::string_view name, std::string_view pattern);

}  // namespace dudazir
