// The node's console socket (DESIGN.md, "The sysop console of a headless
// node"): where it lives, the listening end a door serves, the peer check,
// and the packet reads and writes both the door and dudazir-console use.
//
// The socket is a UNIX SOCK_SEQPACKET socket, `<run dir>/node<N>.sock`: each
// write is one whole packet, so that a packet the door drops for a slow
// console never leaves half a message in the stream.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace dudazir {

// DUDAZIR_RUN_DIR, else $XDG_RUNTIME_DIR/dudazir, else /tmp/dudazir-<uid>.
std::string ConsoleRunDir();
// Whose nodes a console expects in a run dir when the sysop names nobody:
// the <uid> of /tmp/dudazir-<uid>, else the console's own.
uid_t RunDirOwnerFor(const std::string& dir);

// A run dir opened for its nodes after its checks: a directory (not a
// symbolic link) owned by the uid it is for, with no permission for its
// group or for others. Another user could otherwise have made it (the name
// in /tmp is free after a reboot) and serve fake nodes in it.
class TrustedRunDir {
 public:
  TrustedRunDir() = default;
  TrustedRunDir(const std::string& dir, uid_t uid);
  TrustedRunDir(TrustedRunDir&& o) noexcept;
  TrustedRunDir& operator=(TrustedRunDir&& o) noexcept;
  ~TrustedRunDir();

  bool Trusted() const { return fd_ >= 0; }
  // Nothing at the path (not even a dangling link).
  bool Missing() const { return missing_; }
  // What is wrong, as a clause ("/tmp/dudazir-1001 belongs to uid 1002,
  // not 1001"); empty when trusted or missing.
  const std::string& Problem() const { return problem_; }
  const std::string& Path() const { return path_; }
  uid_t Uid() const { return uid_; }
  // Connects to a socket of the directory (ConnectConsoleSocket's result)
  // through the directory that was checked, not through its name again.
  int Connect(const std::string& name) const;
  // The directory's entry names; false with errno when it cannot be read
  // (EACCES: another user's).
  bool Names(std::vector<std::string>& names) const;

 private:
  int fd_ = -1;
  bool missing_ = false;
  std::string path_, problem_;
  uid_t uid_ = 0;
};

// The uid and pid of a connected UNIX socket's peer; false when unknown.
bool ConsolePeer(int fd, uid_t& uid, pid_t& pid);
// <dir>/node<N>.sock
std::string ConsoleSocketPath(const std::string& dir, int node);
// <dir>/<name>
std::string ConsoleSocketPathOf(const std::string& dir, const std::string& name);
// Makes the run directory (0700) when it is missing; false, with what is
// wrong in `problem`, when it is not a trusted run dir of the door's user.
bool PrepareConsoleRunDir(const std::string& dir, std::string& problem);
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
