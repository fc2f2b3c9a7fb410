// The caller's session: its parameters, the session record, and the ways a
// session ends.
#pragma once

#include <cstdint>
#include <string_view>

#include <dudazir/host_records.h>

namespace dudazir {

// Bit/s of the caller's line: the command line's /B until the host files are
// read, then the session record's; 0 for a local session.
std::int32_t SessionSpeed();
// The serial port, from 1; 0 for a local session.
std::int16_t ComPort();
// The host's node (line) number.
std::int16_t NodeNumber();
// True when nobody is on the line: nothing is sent to or read from it.
bool LocalMode();

// True while the session record and the configuration are in memory
// (from ReadHostFiles to CloseSession).
bool HostFilesLoaded();
// The session record (EXITINFO.BBS's 2363 bytes) in memory: read a field with
// CallerRecord().Str(ExitInfo::user_name), .U16(ExitInfo::security) and so
// on; a changed field goes back to the host with the record. Valid while
// HostFilesLoaded().
SessionRecord& CallerRecord();
// The configuration record (CONFIG.RA), read only. Valid while HostFilesLoaded().
const ConfigRecord& HostConfig();

// Writes the node activity file (USERDOES.<node>): what this node's caller is doing.
void WriteNodeActivity(std::string_view text);
// Appends one line to the host's log (never creates it): "> 07-Mar 14:05:09 RA01 text".
void WriteLog(std::string_view text);
// Writes the session record back and frees the host records; the door's
// normal end calls it before EndProgram(0).
void CloseSession();
// Every other end: the BeforeExit hook, the node activity file deleted, the
// record written back, the status line blanked, the exit code.
[[noreturn]] void KitExit(std::uint8_t code);
// Ends the program with the exit code, the local screen shown a last time.
[[noreturn]] void EndProgram(int code);

}  // namespace dudazir
