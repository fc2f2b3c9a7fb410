// dudazir-console: lists the running nodes and attaches to one (DESIGN.md,
// "The sysop console of a headless node").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kit/console/console_protocol.h"

namespace dudazir {

// The running nodes whose sockets are in the run directory, by node number:
// each asked for its entry; stale sockets are skipped, and a node that does
// not answer within waitMs is listed with "(not answering)".
std::vector<NodeInfo> ListNodes(const std::string& runDir, int waitMs = 1000);
// The list as the tool prints it.
std::string FormatNodeList(const std::vector<NodeInfo>& nodes);

// What attaching to a node found before any screen was drawn.
enum class AttachError { kNone, kNoNode, kStale, kNotAllowed, kRefused, kNoAnswer, kOther };
// Connects to node N's socket and asks to attach; on success fd is the
// connected socket, the welcome already read.
AttachError ConnectForAttach(const std::string& runDir, int node, int rows, int cols, int& fd, int waitMs = 3000);
std::string AttachErrorText(AttachError error, int node, const std::string& runDir);

// Attaches the current terminal to node N until Ctrl-] or the node's end;
// returns the tool's exit code.
int AttachToNode(int node);

}  // namespace dudazir
