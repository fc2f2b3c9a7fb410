// The session parameters, the hook table and what the session keeps beside
// the host records.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <dudazir/short_string.h>

#include <dudazir/hooks.h>

namespace dudazir {

// Which drop file the session record comes from. EXITINFO.BBS is read and
// written back; the others are only read, once, and the record then lives in
// memory (no host reads them back).
// A local session with no drop file anywhere it was looked for is the local
// test session: the sysop as the caller, on defaults.
enum class DropFileKind : std::uint8_t { kExitInfo, kDoor32, kDoorSys, kDorInfo, kLocalTest };

// What a drop file says of the caller's terminal. None of the formats names a
// character set: they say which emulation the caller chose, and DOOR.SYS "7E"
// that the caller takes no byte above 127.
enum class CallerTerminal : std::uint8_t {
  kNotSaid,      // EXITINFO.BBS, or a drop file without (or with an unknown) value
  kAscii,        // DOOR32.SYS 0, DORINFO 0, DOOR.SYS "NG"
  kSevenBit,     // DOOR.SYS "7E"
  kAnsi,         // DOOR32.SYS 1, DORINFO 1, DOOR.SYS "GR"
  kAvatar,       // DOOR32.SYS 2, DORINFO 2
  kRip,          // DOOR32.SYS 3
  kMaxGraphics,  // DOOR32.SYS 4
};

struct SessionState {
  std::int32_t SessionSpeed = -1;  // bit/s; 0 local; -1 not given
  std::int16_t ComPort = -1;       // 1-based; 0 local; -1 not given
  std::int16_t NodeNumber = 0;
  bool LocalMode = false;
  // The line a drop file names for ComPort ("fd:N", "telnet:N"); empty when
  // the environment says which line the port is.
  ShortString LineName;
  HookTable Hooks;

  // The drop file, once FindDropFile has looked: its kind and DOS path.
  bool DropFileFound = false;
  DropFileKind DropKind = DropFileKind::kExitInfo;
  ShortString DropFilePath;
  CallerTerminal DropFileTerminal = CallerTerminal::kNotSaid;
  std::uint16_t DropFileMinutes = 0;  // the minutes it gave: the day's limit when LIMITS.RA has none
  // No CONFIG.RA beside a drop file other than EXITINFO.BBS: the kit's default
  // configuration (no log, no node activity file, default status colours).
  bool OnDefaults = false;

  ShortString DoorVersion;        // "@VERSION@"; the door program sets it
  ShortString SavedCreationTime;  // creation_time of the kit's last write of the record
  bool ProgramWasRun = false;
  ShortString NodeActivityText;    // the last text given to WriteNodeActivity
  ShortString NodeActivitySince;   // when it was given, "YYYY-MM-DD HH:MM:SS"; empty before the first
  bool NodeFilesDirKnown = false;  // a configuration has been read
  ShortString NodeFilesDir;        // its userdoes_path
};

}  // namespace dudazir
