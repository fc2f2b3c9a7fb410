// dudazir-console: the sysop console of the nodes running on this machine.
//
//   dudazir-console        lists the running nodes: node, caller, door, what it does, since when
//   dudazir-console N      attaches this terminal to node N; Ctrl-] detaches, the node runs on
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console_tool.h"
#include "platform/console_socket.h"

using namespace dudazir;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: dudazir-console        list the running nodes\n"
               "       dudazir-console N      attach to node N (Ctrl-] detaches)\n"
               "The nodes' sockets are in DUDAZIR_RUN_DIR, else $XDG_RUNTIME_DIR/dudazir, else /tmp/dudazir-<uid>.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    const std::string dir = ConsoleRunDir();
    const auto nodes = ListNodes(dir);
    if (nodes.empty()) {
      std::printf("No node is running (no live socket in %s).\n", dir.c_str());
      return 0;
    }
    std::fputs(FormatNodeList(nodes).c_str(), stdout);
    return 0;
  }
  if (argc != 2) return Usage();
  const std::string_view arg(argv[1]);
  if (arg == "-h" || arg == "--help") return Usage() == 2 ? 0 : 0;
  char* end = nullptr;
  const long node = std::strtol(argv[1], &end, 10);
  if (end == argv[1] || *end != 0 || node < -32768 || node > 32767) return Usage();
  return AttachToNode(static_cast<int>(node));
}
