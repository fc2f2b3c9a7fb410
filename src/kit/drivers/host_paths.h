// The host's files as the kit finds them: the system directory, record
// reads, and which names are the host's own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <dudazir/short_string.h>
#include "platform/platform.h"
// ReplaceFile (whole-file replacement) and ReadWholeFile are declared in
// the public header.
#include <dudazir/files.h>

namespace dudazir {

// Reads exactly out.size() bytes at the handle's position; 0 or the DOS error.
int ReadExactly(FileHandle& file, std::span<std::uint8_t> out);

// Reads record `index` (counted from 0) of out.size() bytes from a file that
// is opened and closed here; 0 or the DOS error.
int ReadRecordAt(std::string_view dosPath, std::uint32_t index, std::span<std::uint8_t> out);

// Why a host file could not be read, for the sysop: its host path and what
// went wrong ("/srv/bbs/CONFIG.RA: not found").
std::string HostFileProblem(std::string_view dosPath, int dosError);

// The host's system directory: the value of RA, ending in a backslash (the
// root of the current drive when RA is not set).
ShortString SystemDirectory();
// A file of the system directory; empty (which names no file) when RA is too
// long to leave room for the name, since a cut path could name another file.
ShortString SystemFile(std::string_view name);

// True when the last component of a DOS path is the name of one of the
// host's own files (its configuration, limits, area and index files, the
// node files, the drop files and the session record), in any case.
bool NamesAHostFile(std::string_view dosPath);

// True when both DOS paths name files in the same directory (after their
// drive, case and ".." have been resolved).
bool SameParentDirectory(std::string_view a, std::string_view b);

// The host directory that holds the file a DOS path names, normalised, or
// empty when the path cannot be resolved.
std::string HostParentDirectory(std::string_view dosPath);

}  // namespace dudazir
