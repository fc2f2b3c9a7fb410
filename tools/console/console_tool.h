// dudazir-console: lists the running nodes and attaches to one (DESIGN.md,
// "The sysop console of a headless node").
#pragma once

#include <sys/types.h>

#include <optional>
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

// A node found in the run dir.
struct ListedNode {
  NodeInfo info;       // its entry, as it gave it
  int number = 0;      // the node number in its socket's name
  std::string socket;  // node<N>.sock, or node<N>-<pid>.sock while another live node has that
};

// The node number and, for node<N>-<pid>.sock, the pid (else 0) of a socket's name.
bool ParseSocketName(std::string_view name, int& node, long& pid);

struct NodeList {
  std::vector<ListedNode> nodes;
  // A line for each socket left out, and why (served by another uid).
  std::vector<std::string> skipped;
  // Why nothing could be listed (the run dir is not to be trusted, or is
  // another user's); empty when the list is what runs.
  std::string problem;
};
// The running nodes whose sockets are in the run directory (those of one
// number with `only`), by node number: each asked for its entry; stale
// sockets are skipped, and a node that does not answer within waitMs is
// listed with "(not answering)".
NodeList ListNodes(const ConsoleTarget& target, int waitMs = 1000, std::optional<int> only = std::nullopt);
// The list as the tool prints it, each row within 80 columns; two nodes of
// one number get a line each saying which board and process is which.
std::string FormatNodeList(const std::vector<ListedNode>& nodes);

// Which socket `dudazir-console N` (pid 0) or `N-PID` means: one name, or
// the live nodes to choose from when more than one has the number.
struct NodeChoice {
  std::string socket;
  std::vector<ListedNode> choices;
};
NodeChoice ChooseSocket(const ConsoleTarget& target, int node, long pid);

// What attaching to a node found before any screen was drawn.
enum class AttachError { kNone, kNoNode, kStale, kNotAllowed, kUntrusted, kRefused, kFull, kNoAnswer, kOther };
// Connects to node N's socket and asks to attach; on success fd is the
// connected socket, the welcome already read. Nothing is sent to a socket
// whose run dir or peer is not the target's: kUntrusted, and `why` says
// what is wrong.
AttachError ConnectForAttach(const ConsoleTarget& target, int node, int rows, int cols, int& fd, std::string& why,
                             int waitMs = 3000);
// The same for the socket of that name in the run dir.
AttachError ConnectForAttach(const ConsoleTarget& target, const std::string& socket, int rows, int cols, int& fd,
                             std::string& why, int waitMs = 3000);
std::string AttachErrorText(AttachError error, int node, const ConsoleTarget& target, const std::string& why,
                            const std::string& socket = {});

// Attaches the current terminal to node N (the one of that pid, when not 0)
// until Ctrl-] or the node's end, asking which when several nodes have the
// number; returns the tool's exit code.
int AttachToNode(const ConsoleTarget& target, int node, long pid = 0);

}  // namespace dudazir
