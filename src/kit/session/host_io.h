// Record reading and whole-file writing for the host's files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

// The DOS error of a record that ends before its last byte.

// Reads exactly out.size() bytes at the handle's position; 0 or the DOS error.
int ReadExactly(FileHandle& file, std::span<std::uint8_t> out);

// Reads record `index` (counted from 0) of out.size() bytes from a file that
// is opened and closed here; 0 or the DOS error.
int ReadRecordAt(std::string_view dosPath, std::uint32_t index, std::span<std::uint8_t> out);

// Opens a file, trying again up to `attempts` times in all while the answer
// says another program holds it for now. Any other failure ends the attempts.
FileHandle OpenRetrying(std::string_view dosPath, OpenMode mode, int attempts, int& error);

// ReplaceFile (whole-file replacement by rename) and ReadWholeFile are
// declared in the public header.
#include <dudazir/files.h>

// A host file the session cannot do without is unreadable: the title on the
// local screen (nothing more goes to the caller), both host records freed,
// and the program ends with 0. The sysop is told the title and why (standard
// error on a node with no sysop terminal, the host's log when there is one).
[[noreturn]] void HaltForHostFile(std::string_view title, std::string_view why = {});

// Why a host file could not be read, for the sysop: its host path and what
// went wrong ("/srv/bbs/CONFIG.RA: not found").
std::string HostFileProblem(std::string_view dosPath, int dosError);

// True when both DOS paths name files in the same directory (after their
// drive, case and ".." have been resolved).
bool SameParentDirectory(std::string_view a, std::string_view b);

// The host directory that holds the file a DOS path names, normalised, or
// empty when the path cannot be resolved.
std::string HostParentDirectory(std::string_view dosPath);
