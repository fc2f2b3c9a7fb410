// dudazir-console: lists the running nodes and attaches to one (DESIGN.md,
// "The sysop console of a headless node").
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "kit/console/console_protocol.h"

namespace dudazir {

// Where a console looks for nodes, and the uid they must run as: a run dir
// or a node of another uid is not attached to, nor listed.
struct ConsoleTarget {
  std::string runDir;
  uid_t uid = 0;
};
// The run dir's nodes as RunDirOwnerFor expects them.
ConsoleTarget DefaultTarget(const std::string& runDir);

struct NodeList {
  std::vector<NodeInfo> nodes;
  // A line for each socket left out, and why (served by another uid).
  std::vector<std::string> skipped;
  // Why nothing could be listed (the run dir is not to be trusted, or is
  // another user's); empty when the list is what runs.
  std::string problem;
};
// The running nodes whose sockets are in the run directory, by node number:
// each asked for its entry; stale sockets are skipped, and a node that does
// not answer within waitMs is listed with "(not answering)".
NodeList ListNodes(const ConsoleTarget& target, int waitMs = 1000);
// The list as the tool prints it.
std::string FormatNodeList(const std::vector<NodeInfo>& nodes);

// What attaching to a node found before any screen was drawn.
enum class AttachError { kNone, kNoNode, kStale, kNotAllowed, kUntrusted, kRefused, kNoAnswer, kOther };
// Connects to node N's socket and asks to attach; on success fd is the
// connected socket, the welcome already read. Nothing is sent to a socket
// whose run dir or peer is not the target's: kUntrusted, and `why` says
// what is wrong.
AttachError ConnectForAttach(const ConsoleTarget& target, int node, int rows, int cols, int& fd, std::string& why,
                             int waitMs = 3000);
std::string AttachErrorText(AttachError error, int node, const ConsoleTarget& target, const std::string& why);

// Attaches the current terminal to node N until Ctrl-] or the node's end;
// returns the tool's exit code.
int AttachToNode(const ConsoleTarget& target, int node);

}  // namespace dudazir
