// dudazir-console: the sysop console of the nodes running on this machine.
//
//   dudazir-console [--user USER]       lists the running nodes: node, caller, door, what it does, since when
//   dudazir-console [--user USER] N     attaches this terminal to node N; Ctrl-] detaches, the node runs on
//   dudazir-console [--user USER] N-PID the node N of that process, when two boards both run a node N
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "console_tool.h"
#include "platform/console_socket.h"

using namespace dudazir;

namespace {

int Usage(FILE* to, int code) {
  std::fprintf(to,
               "usage: dudazir-console [--user USER]        list the running nodes\n"
               "       dudazir-console [--user USER] N      attach to node N (Ctrl-] detaches)\n"
               "       dudazir-console [--user USER] N-PID  attach to the node N of process PID\n"
               "The nodes' sockets are in DUDAZIR_RUN_DIR, else $XDG_RUNTIME_DIR/dudazir, else /tmp/dudazir-<uid>.\n"
               "Only a run dir owned by the nodes' user (mode 0700) and nodes running as that user are trusted:\n"
               "the uid of /tmp/dudazir-<uid>, else your own, else the USER (a name or a uid) that --user names.\n");
  return code;
}

// A user's name (from /etc/passwd: the tool is linked statically, without
// the system's name services) or number.
std::optional<uid_t> UserId(std::string_view user) {
  if (user.empty()) return std::nullopt;
  uid_t uid = 0;
  const auto [end, ec] = std::from_chars(user.data(), user.data() + user.size(), uid);
  if (ec == std::errc() && end == user.data() + user.size()) return uid;
  std::ifstream passwd("/etc/passwd");
  for (std::string line; std::getline(passwd, line);) {
    // name:password:uid:...
    const std::size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos || std::string_view(line).substr(0, a) != user) continue;
    const std::size_t c = line.find(':', b + 1);
    const std::string_view field = std::string_view(line).substr(b + 1, c == std::string::npos ? c : c - b - 1);
    const auto [e, err] = std::from_chars(field.data(), field.data() + field.size(), uid);
    if (err == std::errc() && e == field.data() + field.size()) return uid;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string_view> user, node;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "-h" || arg == "--help") return Usage(stdout, 0);
    if (arg == "-u" || arg == "--user") {
      if (i + 1 >= argc) return Usage(stderr, 2);
      user = argv[++i];
    } else if (arg.starts_with("--user=")) {
      user = arg.substr(7);
    } else if (!node && (!arg.starts_with("-") || (arg.size() > 1 && arg[1] >= '0' && arg[1] <= '9'))) {
      node = arg;  // a node number, negative ones too
    } else {
      return Usage(stderr, 2);
    }
  }
  ConsoleTarget target = DefaultTarget(ConsoleRunDir());
  if (user) {
    const std::optional<uid_t> uid = UserId(*user);
    if (!uid) {
      std::fprintf(stderr, "dudazir-console: no user %.*s in /etc/passwd (give its uid)\n",
                   static_cast<int>(user->size()), user->data());
      return 2;
    }
    target.uid = *uid;
  }

  if (!node) {
    const NodeList list = ListNodes(target);
    if (!list.problem.empty()) {
      std::fprintf(stderr, "dudazir-console: %s\n", list.problem.c_str());
      return 1;
    }
    for (const std::string& line : list.skipped) std::fprintf(stderr, "dudazir-console: %s\n", line.c_str());
    if (list.nodes.empty()) {
      std::printf("No node is running (no live socket in %s).\n", target.runDir.c_str());
      return 0;
    }
    std::fputs(FormatNodeList(list.nodes).c_str(), stdout);
    return 0;
  }
  // N, or N-PID for one of two nodes N (two boards on one machine).
  int number = 0;
  long pid = 0;
  if (!ParseSocketName("node" + std::string(*node) + ".sock", number, pid)) return Usage(stderr, 2);
  return AttachToNode(target, number, pid);
}
