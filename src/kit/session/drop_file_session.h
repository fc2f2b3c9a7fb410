// Which drop file the session comes from, and what the session takes from it.
//
// Where: the /D= switch (a file, or the directory that holds it), else
// DUDAZIR_DROPFILE, else the current directory. A directory is searched in
// this order, names in any case: EXITINFO.BBS, DOOR32.SYS, DOOR.SYS,
// DORINFO<n>.DEF (n the /N node) and DORINFO1.DEF. With none there, the
// session is the EXITINFO.BBS host's, whose missing record stops the door
// when it is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kit/session/drop_files.h"
#include "kit/state/kit_state.h"

namespace dudazir {

// The speed a remote line gets when its drop file gives none (or 0, which
// would make the session local).
inline constexpr std::int32_t kDropFileDefaultSpeed = 38400;

// Seconds without a key before the inactivity warning, and the status line's
// colours, when the host has no CONFIG.RA.
inline constexpr std::uint16_t kDefaultInactivitySeconds = 300;
inline constexpr std::uint8_t kDefaultStatusFg = 15, kDefaultStatusBg = 1;

// Where to look: the /D= value when given, else DUDAZIR_DROPFILE, else "" (here).
ShortString DropFileSetting(const std::optional<ShortString>& dropSwitch);

// Looks for the drop file and sets Session.DropFileFound, DropKind and
// DropFilePath. node is the /N node, or -1 when none was given. A file named
// outright whose name no reader knows stops the door with a title. False
// when a directory was searched and held none (the session is then the
// EXITINFO.BBS host's, whose missing record stops the door when it is read).
bool FindDropFile(std::string_view where, std::int32_t node);

// The caller of the local test session: the sysop, with an hour, ANSI.
inline constexpr std::string_view kLocalTestName = "Sysop";
inline constexpr std::uint16_t kLocalTestMinutes = 60;
inline constexpr std::uint16_t kLocalTestSecurity = 255;

// The session a door started with /L gets where there is no drop file: the
// sysop as the caller on defaults, so that a door can be tried anywhere.
// Said on the status line (the caller's city reads "Local test session")
// and, on a node with no sysop terminal, on standard error.
void StartLocalTestSession();

// Reads the drop file Session names (not EXITINFO.BBS) into Host.DropRecord
// and Host.DefaultConfig, and returns what it says; the door stops with a
// title when the file cannot be read.
DropFileFacts LoadDropFile();

// After the switches: finds and reads the drop file, and takes from it the
// speed, port (and the line's name) and node that no switch gave. Nothing
// changes for EXITINFO.BBS, whose host gives them as switches.
void TakeDropFile(const std::optional<ShortString>& dropSwitch, bool nodeGiven);

// Finds and reads the drop file if nobody has yet (a door that reads the
// host files without the command line).
void EnsureDropFile();

// The DOS path of the session record file: EXITINFO.BBS where it was found.
ShortString SessionRecordFile();

}  // namespace dudazir
