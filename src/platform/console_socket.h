// The node's console socket (DESIGN.md, "The sysop console of a headless
// node"): where it lives, the listening end a door serves, the peer check,
// and the packet reads and writes both the door and dudazir-console use.
//
// The socket is a UNIX SOCK_SEQPACKET socket, `<run dir>/node<N>.sock`: each
// write is one whole packet, so that a packet the door drops for a slow
// console never leaves half a message in the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/platform.h"

namespace dudazir {

// DUDAZIR_RUN_DIR, else $XDG_RUNTIME_DIR/dudazir, else /tmp/dudazir-<uid>.
std::string ConsoleRunDir();
// <dir>/node<N>.sock
std::string ConsoleSocketPath(const std::string& dir, int node);
// Makes the run directory when it is missing and keeps it private (0700);
// false when it is not a directory of the door's user.
bool PrepareConsoleRunDir(const std::string& dir);
// False when DUDAZIR_ATTACH is 0.
bool ConsoleServingEnabled();

// Whether the peer of a connected UNIX socket is the door's user or root.
bool ConsolePeerAllowed(int fd);

// Connects to a node's socket, non-blocking. Returns the descriptor, or -1
// with errno: ECONNREFUSED for a stale socket (its door is gone), ENOENT,
// EACCES (another user's run directory), ...
int ConnectConsoleSocket(const std::string& path);

// One packet out: 1 sent whole, 0 when the socket has no room now (nothing
// was sent), -1 when the peer is gone.
int SendConsolePacket(int fd, std::span<const std::uint8_t> bytes);
int SendConsolePacket(int fd, const std::string& packet);
// One packet in: its size (> 0), 0 at the peer's end, -1 when none waits,
// -2 on an error (the peer is gone).
long ReceiveConsolePacket(int fd, std::uint8_t* buf, std::size_t size);

// The real socket of a node.
std::unique_ptr<ConsoleSockets> MakeConsoleSockets();

// The running program's own name ("moxnews"), for the node list.
std::string ProgramShortName();

}  // namespace dudazir
