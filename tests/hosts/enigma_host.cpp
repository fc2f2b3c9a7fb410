// A stand-in for an ENiGMA½ board starting a door, for the end-to-end tests:
// it reads the board's doors menu file, takes one telnet caller, and runs the
// door the menu entry names the way the board does.
//
//   enigma_host --board DIR --name "Board Name" --port-file F --record F
//               [--node N] [--comm-type 2] [--speed 115200] [--bbs-id TEXT]
//               [--user NAME] [--alias NAME] [--from-door F] [--to-caller F]
//               [--door-log F] [--accept-and-close yes]
//
// - The menu file is DIR/config/menus/<name lower-cased, _ for spaces>-doors.hjson;
//   the doors menu (doorsMainMenu) offers each of its submit items, and the
//   caller types an item's command and Enter; Q and Enter leaves.
// - The entry's module is abracadabra: DOOR32.SYS goes into
//   DIR/drop/node<N>/door32.sys (CR LF, comm type 2 and handle -1; newer
//   releases write comm type 0 for io: stdio), and its args get {dropFilePath},
//   {node} and {srvPort}. An env: setting replaces the whole environment.
// - io: stdio runs the door on a pty the board relays; io: socket listens on
//   every interface for the door to connect, its port as {srvPort}. The door's
//   output is converted from the entry's encoding (cp437) for the caller's
//   terminal: UTF-8 for xterm and its kind, passed as it is to BBS terminals.
// - When the caller hangs up, the board kills the door (a hang-up signal) and
//   closes its side; when the door ends, the caller is back at the doors menu.
//
// The record (--record) gets a line per event, among them "door ended N ms
// after it started: exit C" and "caller left; door ended N ms later: exit C".
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hosts/board_side.h"

namespace {

using board::NowMs;

// The few shapes of Hjson a menu file uses: objects, arrays, quoted and
// quoteless strings (to the end of the line), and comments.
struct Value {
  enum Kind { kString, kObject, kArray } kind = kString;
  std::string text;
  std::vector<std::pair<std::string, Value>> members;
  std::vector<Value> items;

  const Value* Member(const std::string& key) const {
    for (const auto& [k, v] : members)
      if (k == key) return &v;
    return nullptr;
  }
  std::string Text(const std::string& key, const std::string& fallback = {}) const {
    const Value* v = Member(key);
    return v && v->kind == kString ? v->text : fallback;
  }
};

class Hjson {
 public:
  explicit Hjson(std::string text) : s_(std::move(text)) {}
  Value Root() {
    Skip();
    if (Peek() == '{') return Parse();
    Value root;  // the braces of the root may be left out
    root.kind = Value::kObject;
    Members(root, '\0');
    return root;
  }

 private:
  char Peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  // Blanks, line ends, commas and comments.
  void Skip() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
        ++i_;
      } else if (c == '#' || (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/')) {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
        const std::size_t end = s_.find("*/", i_ + 2);
        i_ = end == std::string::npos ? s_.size() : end + 2;
      } else {
        return;
      }
    }
  }
  std::string Quoted() {
    std::string out;
    ++i_;
    while (i_ < s_.size() && s_[i_] != '"') {
      if (s_[i_] == '\\' && i_ + 1 < s_.size()) ++i_;
      out += s_[i_++];
    }
    ++i_;
    return out;
  }
  void Members(Value& obj, char close) {
    for (;;) {
      Skip();
      if (i_ >= s_.size() || Peek() == close) {
        if (close) ++i_;
        return;
      }
      std::string key;
      if (Peek() == '"') {
        key = Quoted();
      } else {
        while (i_ < s_.size() && s_[i_] != ':' && !std::isspace(static_cast<unsigned char>(s_[i_]))) key += s_[i_++];
      }
      Skip();
      if (Peek() == ':') ++i_;
      obj.members.emplace_back(key, Parse());
    }
  }
  Value Parse() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    Value v;
    if (Peek() == '{') {
      ++i_;
      v.kind = Value::kObject;
      Members(v, '}');
    } else if (Peek() == '[') {
      ++i_;
      v.kind = Value::kArray;
      for (;;) {
        Skip();
        if (i_ >= s_.size() || Peek() == ']') {
          ++i_;
          break;
        }
        v.items.push_back(Parse());
      }
    } else if (Peek() == '"') {
      v.text = Quoted();
    } else {
      while (i_ < s_.size() && s_[i_] != '\n') v.text += s_[i_++];
      while (!v.text.empty() && std::isspace(static_cast<unsigned char>(v.text.back()))) v.text.pop_back();
    }
    return v;
  }

  std::string s_;
  std::size_t i_ = 0;
};

std::string MenuFileName(const std::string& boardName) {
  std::string name;
  for (char c : boardName) name += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name + "-doors.hjson";
}

std::string Door32(const board::Options& o, int node) {
  const std::vector<std::string> lines = {o.Get("comm-type", "2"),
                                          "-1",
                                          o.Get("speed", "115200"),
                                          o.Get("bbs-id", o.Get("name")),
                                          "1",
                                          o.Get("user", "Eve Nakamura"),
                                          o.Get("alias", "eve"),
                                          "10",
                                          "546",
                                          "1",
                                          std::to_string(node)};
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

class Board {
 public:
  Board(const board::Options& o) : o_(o), record_(o.Get("record")), fromDoor_(o.Get("from-door")) {}

  int Run() {
    const std::string dir = o_.Get("board");
    Value menus;
    {
      Value root = Hjson(board::ReadFile(dir + "/config/menus/" + MenuFileName(o_.Get("name")))).Root();
      if (const Value* m = root.Member("menus")) menus = *m;
    }
    const Value* doors = menus.Member("doorsMainMenu");
    if (!doors) {
      record_.Say("no doorsMainMenu in the menu file");
      return 2;
    }
    int port = 0;
    const int listener = board::Listen(false, port);
    if (listener < 0) return 2;
    board::WriteFile(o_.Get("port-file"), std::to_string(port));
    const int fd = board::AcceptWithin(listener, 30000);
    ::close(listener);
    if (fd < 0) return 2;
    board::TelnetCaller caller(fd);
    board::Transcript toCaller(o_.Get("to-caller"));
    caller.KeepWire(&toCaller);
    caller.Negotiate(1000);
    record_.Say("caller's terminal " + caller.TerminalType() + (caller.Utf8Terminal() ? " (UTF-8)" : " (CP437)"));

    std::string prompt = "\r\n" + o_.Get("name") + ": the doors menu.";
    std::vector<std::pair<std::string, std::string>> items;  // command, menu
    if (const Value* submit = doors->Member("submit"))
      for (const Value& item : submit->items) {
        const Value* value = item.Member("value");
        const std::string action = item.Text("action");
        if (!value || !action.starts_with("@menu:")) continue;
        items.emplace_back(value->Text("command"), action.substr(6));
        const Value* target = menus.Member(action.substr(6));
        prompt += "  " + value->Text("command") + ") " + (target ? target->Text("desc") : "?");
      }
    prompt += "  Q) quit\r\nCommand: ";
    for (;;) {
      if (!caller.Send(prompt)) return 0;
      const std::string command = caller.ReadCommand();
      if (command.empty() || command == "Q") {
        caller.Send("\r\nGoodbye.\r\n");
        record_.Say("caller left at the menu");
        return 0;
      }
      for (const auto& [cmd, menu] : items) {
        std::string upper;
        for (char c : cmd) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper != command) continue;
        const Value* entry = menus.Member(menu);
        if (!entry || !RunDoor(caller, *entry)) return 0;  // the caller has gone
        caller.Send(board::kAfterTheDoor + std::string("Back at the doors menu."));
      }
    }
  }

 private:
  // Runs the door of a menu entry; false once the caller has gone.
  bool RunDoor(board::TelnetCaller& caller, const Value& entry) {
    if (entry.Text("module") != "abracadabra") return true;
    const Value* config = entry.Member("config");
    if (!config) return true;
    const int node = std::stoi(o_.Get("node", "1"));
    const std::string dropDir = o_.Get("board") + "/drop/node" + std::to_string(node);
    ::mkdir((o_.Get("board") + "/drop").c_str(), 0755);
    ::mkdir(dropDir.c_str(), 0755);
    const std::string dropFile = dropDir + "/door32.sys";
    board::WriteFile(dropFile, Door32(o_, node));

    const bool socketIo = config->Text("io", "stdio") == "socket";
    int listener = -1, srvPort = 0;
    if (socketIo) listener = board::Listen(true, srvPort);
    board::DoorStart start;
    start.argv.push_back(config->Text("cmd"));
    if (const Value* args = config->Member("args"))
      for (const Value& a : args->items) {
        std::string arg = a.text;
        board::ReplaceAll(arg, "{dropFilePath}", dropFile);
        board::ReplaceAll(arg, "{node}", std::to_string(node));
        board::ReplaceAll(arg, "{srvPort}", std::to_string(srvPort));
        start.argv.push_back(arg);
      }
    start.cwd = config->Text("cwd", o_.Get("board"));
    if (const Value* env = config->Member("env")) {
      for (const auto& [k, v] : env->members) start.env.push_back(k + "=" + v.text);
    } else {
      for (char** e = environ; *e; ++e) start.env.emplace_back(*e);
    }
    const bool utf8Caller = caller.Utf8Terminal() && config->Text("encoding", "cp437") == "cp437";
    const auto convert = [utf8Caller](std::string_view bytes) {
      return utf8Caller ? board::Cp437ToUtf8(bytes) : std::string(bytes);
    };

    int doorFd = -1, slave = -1;
    const std::string doorLog = o_.Get("door-log", "/dev/null");
    const int logFd = ::open(doorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (socketIo) {
      start.stdinFd = nullFd;
      start.stdoutFd = start.stderrFd = logFd;
    } else {
      winsize size{25, 80, 0, 0};
      if (::openpty(&doorFd, &slave, nullptr, nullptr, &size) != 0) return true;
      ::fcntl(doorFd, F_SETFD, FD_CLOEXEC);
      start.stdinFd = start.stdoutFd = start.stderrFd = slave;
      start.ptyIsControllingTerminal = true;
    }
    const long long started = NowMs();
    const pid_t pid = board::StartDoor(start);
    record_.Say("door started: " + start.argv.front());
    if (slave >= 0) ::close(slave);
    ::close(nullFd);
    if (logFd >= 0) ::close(logFd);

    std::string status;  // once the door has ended
    if (socketIo) {
      // The door's connection, while it runs.
      while (doorFd < 0 && (status = board::WaitDoor(pid, 0)).empty() && NowMs() - started < 10000)
        doorFd = board::AcceptWithin(listener, 50);
      ::close(listener);
      if (doorFd >= 0) record_.Say("door connected after " + std::to_string(NowMs() - started) + " ms");
      if (doorFd >= 0 && o_.Get("accept-and-close") == "yes") {
        ::close(doorFd);
        doorFd = -1;
        record_.Say("closed the door's connection at once");
      }
    }
    board::RelayEnd end = board::RelayEnd::kDoorSide;
    if (doorFd >= 0) end = board::Relay(caller, doorFd, convert, fromDoor_);
    if (end == board::RelayEnd::kCallerGone) {
      const long long left = NowMs();
      ::kill(pid, SIGHUP);
      ::close(doorFd);
      if (status.empty()) status = board::EndOfDoor(pid, 5000);
      record_.Say("caller left; door ended " + std::to_string(NowMs() - left) + " ms later: " + status);
      return false;
    }
    if (status.empty()) status = board::EndOfDoor(pid, 10000);
    if (doorFd >= 0) ::close(doorFd);
    record_.Say("door ended " + std::to_string(NowMs() - started) + " ms after it started: " + status);
    return true;
  }

  const board::Options& o_;
  board::Record record_;
  board::Transcript fromDoor_;
};

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  const board::Options options(argc, argv);
  return Board(options).Run();
}
