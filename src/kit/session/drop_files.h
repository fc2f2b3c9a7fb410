// The text drop files of other hosts: DOOR32.SYS, DOOR.SYS and DORINFO<n>.DEF.
// Each reader turns the file's text into what the session takes from it: the
// caller's line, speed and node, the terminal, and a session record in the
// EXITINFO.BBS layout, so that the rest of the kit reads the caller's fields
// where it always has. What a file does not say (a short file, a blank or
// unreadable line, a number out of its field's range) gets a default; the
// readers never fail. The defaults are listed in docs/drop-files.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <dudazir/host_records.h>
#include <dudazir/short_string.h>
#include "kit/state/kit_state.h"

namespace dudazir {

// The caller's line as a drop file names it.
struct DropLine {
  enum class Kind : std::uint8_t {
    kNotSaid,   // missing or unreadable
    kLocal,     // no caller on a line: DOOR32.SYS comm type 0, "COM0"
    kPort,      // COM port `port`; the environment says which line that is
    kNamed,     // an inherited descriptor, `name` as the line opener reads it
    kNoHandle,  // a caller on a line (comm type 1 or 2) but no descriptor of the door's: `name` is the handle
  };
  Kind kind = Kind::kNotSaid;
  int port = 0;      // kPort: 1-255; kNoHandle: the comm type
  ShortString name;  // kNamed: "fd:N" (serial) or "socket:N" (a telnet connection or a host's relay)
};

struct DropFileFacts {
  DropLine line;
  std::int32_t speed = -1;  // bit/s; -1 when not said
  std::int32_t node = -1;   // -1 when not said
  CallerTerminal terminal = CallerTerminal::kNotSaid;
  // The caller's fields, with the defaults where the file says nothing. The
  // speed fields are left to the session, which may take /B instead.
  SessionRecord record;
  // For the configuration the kit uses when the host has no CONFIG.RA.
  ShortString boardName, sysopName;
};

// Minutes left when a drop file does not say.
inline constexpr std::uint16_t kDropFileDefaultMinutes = 60;

DropFileFacts ReadDoor32(std::string_view text);
DropFileFacts ReadDoorSys(std::string_view text);
DropFileFacts ReadDorInfo(std::string_view text);
// The reader for a kind other than EXITINFO.BBS.
DropFileFacts ReadDropFile(DropFileKind kind, std::string_view text);

// The kind a file name (its last component, any case) stands for, or nothing
// when no reader knows the name. For DORINFO<n>.DEF, node is set to n (-1
// when the name carries no number).
std::optional<DropFileKind> DropFileKindOf(std::string_view fileName, std::int32_t& node);

// The text's first `most` lines. A line ends at LF, with the CRs before it
// dropped, so LF and CR LF files read alike; a Ctrl-Z ends the text; every
// line is cut to 255 bytes.
std::vector<ShortString> DropFileLines(std::string_view text, std::size_t most);

}  // namespace dudazir
