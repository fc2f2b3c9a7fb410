// DOS-style paths on Linux: "\" and "/" both separate, "X:" maps to the
// directory in DUDAZIR_DRIVE_X, a path that starts with a separator is from
// "/", and a component that does not exist as written is matched against the
// directory's entries without regard to case.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_error.h"

struct ResolvedPath {
  std::string host;  // the host path to open
  int error = 0;     // DOS error when the path cannot name anything: 2 for an empty
                     // name, 3 (path not found) for an unmapped drive or a missing directory
};

ResolvedPath ResolveDosPath(std::string_view dosPath);

// The directory a drive letter maps to, empty when unmapped.
std::string DriveDirectory(char drive);

// DOS error number for an errno value (ENOENT 2, ENOTDIR 3, EACCES 5, ...).
int DosErrorFromErrno(int err, bool writing);

// Errors worth another attempt: the file is held by someone else for now.
bool IsTransientDosError(int dosError);

// True when name matches a DOS wildcard pattern (* and ?), ignoring case. As
// on DOS, an extension of "*" also matches a name without one ("*.*" is every name).
bool MatchesDosPattern(std::string_view name, std::string_view pattern);
