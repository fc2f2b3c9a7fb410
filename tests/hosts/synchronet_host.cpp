// A stand-in for Synchronet (3.18 on) starting a native socket door, for the
// end-to-end tests: it takes one telnet caller and runs the online program's
// command line the way the board does.
//
//   synchronet_host --command "CMD" --startup-dir DIR --node-dir DIR --port-file F
//                   --record F [--node N] [--translate yes|no] [--speed 115200]
//                   [--bbs-id TEXT] [--user NAME] [--alias NAME] [--from-door F]
//                   [--to-caller F] [--door-log F] [--handle closed]
//                   [--close-after BYTES]
//
// - The board speaks telnet with the caller itself. The door gets one end of
//   a socket pair that the board relays: the door's output is escaped for
//   telnet (255 doubled) and, with "Translate Character Set" (--translate,
//   Yes by default), translated from code page 437 for a UTF-8 caller.
// - DOOR32.SYS goes into the node directory with LF line ends: comm type 2
//   and the descriptor of the door's end (also %h). --handle closed names a
//   descriptor the door does not have instead.
// - The command line is split on spaces, no shell: %n is the node directory
//   (with its slash), %h the descriptor, %# the node, %% a percent sign. The
//   door's standard input and output are /dev/null (standard error goes to
//   --door-log).
// - When the caller hangs up the board closes the relay and sends no signal;
//   --close-after closes it after that many bytes from the door, mid-screen.
//
// The caller picks the door by typing MOX and Enter at the prompt (Q and
// Enter leaves); when the door ends the caller is back at the prompt.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "hosts/board_side.h"

namespace {

using board::NowMs;

std::vector<std::string> SplitOnSpaces(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

std::string Codes(const std::string& text, const std::string& nodeDir, int handle, int node) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char code = text[++i];
    if (code == 'n')
      out += nodeDir;
    else if (code == 'h')
      out += std::to_string(handle);
    else if (code == '#')
      out += std::to_string(node);
    else if (code == '%')
      out += '%';
    else
      out += std::string("%") + code;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  const board::Options o(argc, argv);
  const board::Record record(o.Get("record"));
  const board::Transcript fromDoor(o.Get("from-door")), toCaller(o.Get("to-caller"));
  const int node = std::stoi(o.Get("node", "1"));
  std::string nodeDir = o.Get("node-dir");
  if (!nodeDir.ends_with('/')) nodeDir += '/';

  int port = 0;
  const int listener = board::Listen(false, port);
  if (listener < 0) return 2;
  board::WriteFile(o.Get("port-file"), std::to_string(port));
  const int fd = board::AcceptWithin(listener, 30000);
  ::close(listener);
  if (fd < 0) return 2;
  board::TelnetCaller caller(fd);
  caller.KeepWire(&toCaller);
  caller.Negotiate(1000);
  const bool translate = o.Get("translate", "yes") == "yes" && caller.Utf8Terminal();
  record.Say("caller's terminal " + caller.TerminalType() + (translate ? " (translated to UTF-8)" : " (as sent)"));
  const auto convert = [translate](std::string_view bytes) {
    return translate ? board::Cp437ToUtf8(bytes) : std::string(bytes);
  };

  const std::string prompt = "\r\nExternal programs:  MOX) Mox News  Q) quit\r\nCommand: ";
  for (;;) {
    if (!caller.Send(prompt)) return 0;
    const std::string command = caller.ReadCommand();
    if (command.empty() || command == "Q") {
      caller.Send("\r\nGoodbye.\r\n");
      record.Say("caller left at the menu");
      return 0;
    }
    if (command != "MOX") continue;

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 2;
    const int handle = o.Get("handle") == "closed" ? 250 : pair[1];
    const std::vector<std::string> drop = {"2",
                                           std::to_string(handle),
                                           o.Get("speed", "115200"),
                                           o.Get("bbs-id", "Synchronet 3.20"),
                                           "12",
                                           o.Get("user", "Ada Lindqvist"),
                                           o.Get("alias", "ada"),
                                           "50",
                                           "45",
                                           "1",
                                           std::to_string(node)};
    std::string text;
    for (const auto& l : drop) text += l + "\n";
    board::WriteFile(nodeDir + "DOOR32.SYS", text);

    board::DoorStart start;
    start.argv = SplitOnSpaces(Codes(o.Get("command"), nodeDir, handle, node));
    start.cwd = o.Get("startup-dir");
    for (char** e = environ; *e; ++e) start.env.emplace_back(*e);
    const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const int logFd = ::open(o.Get("door-log", "/dev/null").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    start.stdinFd = start.stdoutFd = nullFd;
    start.stderrFd = logFd;
    start.keep = {pair[1]};
    const long long started = NowMs();
    const pid_t pid = board::StartDoor(start);
    record.Say("door started: " + start.argv.front());
    ::close(pair[1]);
    ::close(nullFd);
    if (logFd >= 0) ::close(logFd);

    const std::size_t closeAfter = static_cast<std::size_t>(std::stoul(o.Get("close-after", "0")));
    const board::RelayEnd end = board::Relay(caller, pair[0], convert, fromDoor, closeAfter);
    // The relay closed: on a hang-up, and mid-screen when asked. No signal.
    const long long closed = NowMs();
    ::close(pair[0]);
    const std::string status = board::EndOfDoor(pid, 5000);
    const std::string after = std::to_string(NowMs() - closed) + " ms later: " + status;
    if (end == board::RelayEnd::kCallerGone) {
      record.Say("caller left; door ended " + after);
      return 0;
    }
    if (closeAfter > 0)
      record.Say("relay closed mid-screen; door ended " + after);
    else
      record.Say("door ended " + std::to_string(NowMs() - started) + " ms after it started: " + status);
    caller.Send(board::kAfterTheDoor + std::string("Back at the external programs."));
  }
}
