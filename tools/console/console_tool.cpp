#include "console_tool.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <tuple>

#include <dudazir/key_codes.h>
#include "kit/screen/cell_model.h"
#include "kit/screen/presenter.h"
#include "platform/console_socket.h"
#include "platform/cp437.h"
#include "platform/curses_terminal.h"

namespace dudazir {

namespace {

constexpr int kCtrlRightBracket = 0x1D;  // detaches
constexpr std::size_t kPacketBytes = 64 * 1024;

using SteadyClock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time cannot stretch or cut a wait.
long long MsSince(SteadyClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

// Sends one packet, waiting a moment for room (the node reads them at its pace).
bool Send(int fd, const std::string& packet) {
  // Zero from SendConsolePacket means no room yet and leads to another try; any other result ends
  // the loop. There are up to 100 tries with at most 20 ms of polling after each, so a full queue
  // holds the caller for about two seconds.
  for (int waited = 0; waited < 2000; waited += 20) {
    const int r = SendConsolePacket(fd, packet);
    if (r != 0) return r > 0;
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, 20);
  }
  return false;
}

// Rows come before columns. The clamp keeps the narrowing to 16 bits from wrapping and turns a
// size of 0 into 1.
std::string WindowPayload(int rows, int cols) {
  std::string p;
  PutU16(p, static_cast<std::uint16_t>(std::clamp(rows, 1, 4096)));
  PutU16(p, static_cast<std::uint16_t>(std::clamp(cols, 1, 4096)));
  return p;
}

void WindowSize(int fd, int& rows, int& cols) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  } else {
    rows = 25;
    cols = 80;
  }
}

// Waits for the first event of the kinds a connection's start brings; false
// at the node's end (nothing sent: refused), on garbage or after waitMs.
bool AwaitEvent(int fd, ScreenMessageReader& reader, std::vector<ScreenEvent>& events, int waitMs, bool& closed) {
  closed = false;
  const auto start = SteadyClock::now();
  std::vector<std::uint8_t> buf(kPacketBytes);
  // A packet may decode to no event at all, so reading goes on until one appears or the time is
  // used up.
  while (events.empty()) {
    const long long left = waitMs - MsSince(start);
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // A timeout and an interrupted poll both go back to the deadline check, which alone decides
    // when to give up.
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    const long n = ReceiveConsolePacket(fd, buf.data(), buf.size());
    // Here -1 means that nothing could be read just now; the other results below 1 count as the
    // node's end.
    if (n == -1) continue;
    if (n <= 0) {
      closed = true;
      return false;
    }
    // Garbage returns with closed still false, so the caller can tell it from a node that hung up.
    if (!reader.Feed({buf.data(), static_cast<std::size_t>(n)}, events)) return false;
  }
  return true;
}

// A number of at most six digits, written as std::to_string writes it.
bool TakeNumber(std::string_view digits, long& v) {
  if (digits.empty() || digits.size() > 7) return false;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  return ec == std::errc() && end == digits.data() + digits.size() && std::to_string(v) == digits;
}

std::string Pad(std::string_view utf8, std::size_t width) {
  // Width in characters: UTF-8 continuation bytes take no column.
  std::size_t cols = 0, cut = utf8.size();
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    // The cut falls at the first byte of the character after the last one that fits, so no
    // character is split. With width 2, "aéb" is cut at byte 3 and keeps "aé".
    if (cols == width) {
      cut = i;
      break;
    }
    ++cols;
  }
  std::string s(utf8.substr(0, cut));
  s.append(width - std::min(width, cols), ' ');
  return s;
}

// The node's screen with a note over its middle row, white on red.
const CellModel& WithNote(const CellModel& screen, const std::string& note, CellModel& out) {
  out = screen;
  const std::string text = " " + note.substr(0, CellModel::kCols - 2) + " ";
  const int col = (CellModel::kCols - static_cast<int>(text.size())) / 2 + 1;
  for (std::size_t i = 0; i < text.size(); ++i)
    out.CellAt(13, col + static_cast<int>(i)) = Cell{static_cast<std::uint8_t>(text[i]), 0x4F};
  return out;
}

// Written by the handlers and read by AttachToNode's loop. The loop clears interrupted and resized
// before acting on them, so a signal that comes meanwhile is kept for the next turn.
volatile std::sig_atomic_t interrupted = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t stopped = 0;
void OnInterrupt(int) { interrupted = 1; }
void OnResize(int) { resized = 1; }
void OnStop(int) { stopped = 1; }

void Catch(int sig, void (*handler)(int)) {
  // The flags stay zero, without SA_RESTART, so a blocked call returns with EINTR and the loop
  // gets to look at the signal flags.
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

}  // namespace

ConsoleTarget DefaultTarget(const std::string& runDir) { return ConsoleTarget{runDir, RunDirOwnerFor(runDir)}; }

namespace {

// The peer of a connected socket is the target's uid; else `why` says whose it is.
bool PeerTrusted(int fd, const ConsoleTarget& target, const std::string& path, std::string& why) {
  uid_t uid = 0;
  pid_t pid = 0;
  if (!ConsolePeer(fd, uid, pid)) {
    why = path + ": its peer cannot be told";
    return false;
  }
  if (uid == target.uid) return true;
  why = path + " is served by uid " + std::to_string(uid) + ", not " + std::to_string(target.uid);
  return false;
}

std::string PermissionText(const ConsoleTarget& target) {
  return "cannot read " + target.runDir + ": permission denied (its nodes run as uid " + std::to_string(target.uid) +
         "; run dudazir-console as that user or as root)";
}

}  // namespace

bool ParseSocketName(std::string_view name, int& node, long& pid) {
  if (!name.starts_with("node") || !name.ends_with(".sock")) return false;
  std::string_view middle = name.substr(4, name.size() - 9);
  pid = 0;
  if (const std::size_t dash = middle.find('-', 1); dash != std::string_view::npos) {
    if (!TakeNumber(middle.substr(dash + 1), pid) || pid <= 0) return false;
    middle = middle.substr(0, dash);
  }
  long n = 0;
  if (!TakeNumber(middle, n) || n < -32768 || n > 32767) return false;
  node = static_cast<int>(n);
  return true;
}

NodeList ListNodes(const ConsoleTarget& target, int waitMs, std::optional<int> only) {
  NodeList list;
  const TrustedRunDir dir(target.runDir, target.uid);
  if (dir.Missing()) return list;
  if (!dir.Trusted()) {
    list.problem = dir.Problem() + ": not listing its nodes";
    return list;
  }
  std::vector<std::string> names;
  if (!dir.Names(names)) {
    list.problem = errno == EACCES || errno == EPERM ? PermissionText(target)
                                                     : "cannot read " + target.runDir + ": " + std::strerror(errno);
    return list;
  }
  struct Found {
    int node;
    long pid;
    std::string name;
  };
  std::vector<Found> found;
  for (const std::string& name : names) {
    Found f{0, 0, name};
    if (ParseSocketName(name, f.node, f.pid) && (!only || f.node == *only)) found.push_back(f);
  }
  // By node, the node's own name before the provisional ones.
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return std::tie(a.node, a.pid) < std::tie(b.node, b.pid); });
  for (const Found& f : found) {
    const int fd = dir.Connect(f.name);
    if (fd < 0) continue;  // stale (its door is gone), or not to be reached
    std::string why;
    if (!PeerTrusted(fd, target, ConsoleSocketPathOf(target.runDir, f.name), why)) {
      ::close(fd);  // nothing sent to it, nothing read from it
      list.skipped.push_back(why + ": skipped");
      continue;
    }
    ListedNode listed;
    listed.number = f.node;
    listed.socket = f.name;
    listed.info.node = f.node;
    listed.info.pid = static_cast<std::uint32_t>(f.pid);
    listed.info.doing = "(not answering)";
    CellModel unused;
    ScreenMessageReader reader(unused);
    std::vector<ScreenEvent> events;
    bool closed = false;
    if (Send(fd, ConsoleMessage(ConsoleMsg::kList)) && AwaitEvent(fd, reader, events, waitMs, closed) &&
        events.front().kind == ScreenEvent::Kind::kInfo)
      listed.info = events.front().info;
    else if (closed)
      listed.info.doing = "(refused)";
    ::close(fd);
    list.nodes.push_back(listed);
  }
  return list;
}

namespace {

// "2026-12-25 21:04:12" as "12-25 21:04"; anything else as it is.
std::string ShortSince(const std::string& since) {
  if (since.size() == 19 && since[4] == '-' && since[10] == ' ') return since.substr(5, 11);
  return since;
}

}  // namespace

std::string FormatNodeList(const std::vector<ListedNode>& nodes) {
  // 79 columns: an 80-column terminal shows each node on one row.
  std::string out = "Node  " + Pad("Caller", 16) + "  " + Pad("Door", 10) + "  " + Pad("Doing", 29) + "  Since\n";
  for (const ListedNode& n : nodes) {
    std::string num = std::to_string(n.number);
    num.insert(0, std::string(num.size() < 5 ? 5 - num.size() : 0, ' '));
    out += num + " " + Pad(Cp437ToUtf8(n.info.caller), 16) + "  " + Pad(Cp437ToUtf8(n.info.door), 10) + "  " +
           Pad(Cp437ToUtf8(n.info.doing), 29) + "  " + Pad(Cp437ToUtf8(ShortSince(n.info.since)), 11) + "\n";
    // Two nodes of one number (two boards on one machine): which is which.
    const bool shared =
        std::count_if(nodes.begin(), nodes.end(), [&n](const ListedNode& o) { return o.number == n.number; }) > 1;
    if (!shared) continue;
    std::string line = "      ";
    if (!n.info.board.empty()) line += Cp437ToUtf8(n.info.board) + ", ";
    line += "pid " + std::to_string(n.info.pid) + ": dudazir-console " + std::to_string(n.number) + "-" +
            std::to_string(n.info.pid);
    out += Pad(line, 79) + "\n";
  }
  // No padding at the ends of rows.
  std::string trimmed;
  std::size_t from = 0;
  while (from < out.size()) {
    const std::size_t eol = out.find('\n', from);
    std::string row = out.substr(from, eol - from);
    row.erase(row.find_last_not_of(' ') + 1);
    trimmed += row + "\n";
    from = eol + 1;
  }
  return trimmed;
}

NodeChoice ChooseSocket(const ConsoleTarget& target, int node, long pid) {
  NodeChoice choice;
  const std::string own = "node" + std::to_string(node) + ".sock";
  choice.socket = pid > 0 ? "node" + std::to_string(node) + "-" + std::to_string(pid) + ".sock" : own;
  const TrustedRunDir dir(target.runDir, target.uid);
  std::vector<std::string> names;
  if (!dir.Trusted() || !dir.Names(names)) return choice;  // attaching says why
  int named = 0;
  for (const std::string& name : names) {
    int n = 0;
    long p = 0;
    if (ParseSocketName(name, n, p) && n == node) ++named;
    if (pid > 0 && name == choice.socket) return choice;
  }
  if (named <= 1 && pid <= 0) {
    for (const std::string& name : names) {
      int n = 0;
      long p = 0;
      if (ParseSocketName(name, n, p) && n == node) choice.socket = name;
    }
    return choice;
  }
  // Several sockets for the number: the live ones are asked who they are.
  const NodeList live = ListNodes(target, 1000, node);
  std::vector<ListedNode> running;
  for (const ListedNode& l : live.nodes)
    if (pid <= 0 || static_cast<long>(l.info.pid) == pid) running.push_back(l);
  if (running.size() == 1) choice.socket = running.front().socket;
  if (running.size() > 1) choice.choices = running;
  return choice;
}

AttachError ConnectForAttach(const ConsoleTarget& target, int node, int rows, int cols, int& fd, std::string& why,
                             int waitMs) {
  return ConnectForAttach(target, "node" + std::to_string(node) + ".sock", rows, cols, fd, why, waitMs);
}

AttachError ConnectForAttach(const ConsoleTarget& target, const std::string& name, int rows, int cols, int& fd,
                             std::string& why, int waitMs) {
  fd = -1;
  why.clear();
  const TrustedRunDir dir(target.runDir, target.uid);
  if (dir.Missing()) return AttachError::kNoNode;
  if (!dir.Trusted()) {
    why = dir.Problem();
    return AttachError::kUntrusted;
  }
  fd = dir.Connect(name);
  if (fd < 0) {
    switch (errno) {
      case ENOENT:
      case ENOTDIR:
        return AttachError::kNoNode;
      case ECONNREFUSED:
        return AttachError::kStale;
      case EACCES:
      case EPERM:
        return AttachError::kNotAllowed;
      default:
        return AttachError::kOther;
    }
  }
  if (!PeerTrusted(fd, target, ConsoleSocketPathOf(target.runDir, name), why)) {
    ::close(fd);  // not a byte to it, not a byte from it
    fd = -1;
    return AttachError::kUntrusted;
  }
  std::string hello;
  hello += static_cast<char>(ConsoleMsg::kVersion);
  hello += WindowPayload(rows, cols);
  CellModel unused;
  ScreenMessageReader reader(unused);
  std::vector<ScreenEvent> events;
  bool closed = false;
  AttachError error = AttachError::kNone;
  if (!Send(fd, ConsoleMessage(ConsoleMsg::kAttach, hello)))
    error = AttachError::kRefused;
  else if (!AwaitEvent(fd, reader, events, waitMs, closed))
    error = closed ? AttachError::kRefused : AttachError::kNoAnswer;
  else if (events.front().kind == ScreenEvent::Kind::kBye && events.front().reason == ConsoleMsg::kByeFull)
    error = AttachError::kFull;
  else if (events.front().kind != ScreenEvent::Kind::kWelcome)
    error = AttachError::kOther;
  if (error != AttachError::kNone) {
    ::close(fd);
    fd = -1;
  }
  return error;
}

std::string AttachErrorText(AttachError error, int node, const ConsoleTarget& target, const std::string& why,
                            const std::string& socket) {
  const std::string n = "node " + std::to_string(node);
  const std::string path =
      socket.empty() ? ConsoleSocketPath(target.runDir, node) : ConsoleSocketPathOf(target.runDir, socket);
  switch (error) {
    case AttachError::kNone:
      return {};
    case AttachError::kNoNode:
      return "no " + n + " is running (no " + path + ")";
    case AttachError::kStale:
      return n + " is not running (" + path + " was left by a door that ended)";
    case AttachError::kNotAllowed:
      return n + ": permission denied: the node runs as another user";
    case AttachError::kUntrusted:
      return why + ": not attaching";
    case AttachError::kRefused:
      return n + " refused the console: only the node's user or root may attach";
    case AttachError::kFull:
      return n + " has no console place free: every one is taken by a console that is reading";
    case AttachError::kNoAnswer:
      return n + " does not answer";
    case AttachError::kOther:
      return n + ": cannot attach (" + std::string(std::strerror(errno)) + ")";
  }
  return {};
}

namespace {

// Two nodes or more of the number: the sysop says which, on the terminal.
// Empty when none was chosen (and why was said).
std::string AskWhich(int node, const std::vector<ListedNode>& choices) {
  std::string list = std::to_string(choices.size()) + " nodes " + std::to_string(node) + " are running:\n";
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const NodeInfo& n = choices[i].info;
    std::string line = "  " + std::to_string(i + 1) + ")  pid " + std::to_string(n.pid) + "  ";
    if (!n.board.empty()) line += Pad(Cp437ToUtf8(n.board), 20) + "  ";
    line += Pad(Cp437ToUtf8(n.caller), 18) + "  " + Cp437ToUtf8(n.door);
    list += line + "\n";
  }
  std::fputs(list.c_str(), stderr);
  if (!::isatty(0)) {
    std::fprintf(stderr, "dudazir-console: say which with dudazir-console %d-<pid>\n", node);
    return {};
  }
  std::fprintf(stderr, "Which one (1-%zu)? ", choices.size());
  std::fflush(stderr);
  char answer[32] = {};
  if (!std::fgets(answer, sizeof answer, stdin)) return {};
  long picked = 0;
  std::string_view text(answer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  if (!TakeNumber(text, picked) || picked < 1 || picked > static_cast<long>(choices.size())) {
    std::fprintf(stderr, "dudazir-console: no node chosen\n");
    return {};
  }
  return choices[static_cast<std::size_t>(picked - 1)].socket;
}

}  // namespace

namespace {

// A console attached to a node: the node's screen shown on this terminal,
// this terminal's keys sent as the node's local keys, and a child program's
// bytes passed both ways while the node relays one to this console.
class AttachedConsole {
 public:
  AttachedConsole(int fd, int node, std::unique_ptr<Terminal> term)
      : fd_(fd), node_(node), term_(std::move(term)), reader_(model_), buf_(kPacketBytes) {}
  AttachedConsole(const AttachedConsole&) = delete;
  AttachedConsole& operator=(const AttachedConsole&) = delete;
  ~AttachedConsole() {
    if (inProgram_) ::tcsetattr(0, TCSANOW, &saved_);
    term_.reset();  // the terminal as it was before the tool
    ::close(fd_);
  }

  // Until the node ends, the sysop detaches, or the tool is stopped; what to
  // tell the sysop then.
  std::string Run(int rows, int cols) {
    for (;;) {
      if (stopped) return "detached from node " + std::to_string(node_);
      ServeSignals(rows, cols);
      pollfd fds[2] = {{fd_, POLLIN, 0}, {0, POLLIN, 0}};
      // A lone ESC is told from a key's sequence by time: look again soon.
      const int r = ::poll(fds, 2, recentInput_ ? 60 : -1);
      if (r < 0 && errno != EINTR) return farewell_;
      recentInput_ = false;
      if (r > 0 && fds[0].revents && !ReadNode()) return farewell_;
      if (r > 0 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[1].revents & POLLIN))
        return "the terminal went away";
      const bool typed = r > 0 && (fds[1].revents & POLLIN);
      if (inProgram_) {
        if (typed && !RelayTyped()) return Detached();
        continue;
      }
      if (typed) recentInput_ = true;
      if (!SendKeys()) return Detached();
    }
  }

 private:
  std::string Detached() const { return "detached from node " + std::to_string(node_) + "; it runs on"; }

  // Ctrl-C is a key for the node; a new window size is the node's to know.
  void ServeSignals(int& rows, int& cols) {
    if (interrupted) {
      interrupted = 0;
      if (!inProgram_) SendKey(3);
    }
    if (resized) {
      resized = 0;
      WindowSize(1, rows, cols);
      Send(fd_, ConsoleMessage(ConsoleMsg::kWindow, WindowPayload(rows, cols)));
      if (!inProgram_) term_->Flush();  // follows the new size
    }
  }

  // Takes what the node sent and shows its screen; false once it has ended.
  bool ReadNode() {
    bool ended = false;
    for (int packets = 0; packets < 256 && !ended; ++packets) {
      const long n = ReceiveConsolePacket(fd_, buf_.data(), buf_.size());
      if (n == -1) break;
      if (n <= 0 || !reader_.Feed({buf_.data(), static_cast<std::size_t>(n)}, events_)) {
        farewell_ = "node " + std::to_string(node_) + " closed the console";
        ended = true;
        break;
      }
      for (const ScreenEvent& e : events_) ended = Take(e) || ended;
      events_.clear();
    }
    if (!inProgram_ && !ended) ShowScreen();
    return !ended;
  }

  // One event of the node's; true when it ends the console.
  bool Take(const ScreenEvent& e) {
    switch (e.kind) {
      case ScreenEvent::Kind::kProgram:
        EnterProgram();
        return false;
      case ScreenEvent::Kind::kOutput:
        if (inProgram_) WriteAll(e.output);
        return false;
      case ScreenEvent::Kind::kProgramEnd:
        LeaveProgram();
        return false;
      case ScreenEvent::Kind::kNote:
        note_ = e.output;
        known_ = false;
        return false;
      case ScreenEvent::Kind::kBye:
        farewell_ = e.reason == ConsoleMsg::kByeReplaced
                        ? "another console has taken this one's place on node " + std::to_string(node_) +
                              " (this one had read nothing for a while)"
                        : "node " + std::to_string(node_) + " has ended";
        return true;
      default:
        return false;
    }
  }

  // The child's terminal is the node's pseudo-terminal: this one passes every
  // byte both ways, in its normal screen.
  void EnterProgram() {
    if (inProgram_) return;
    term_->Release();
    ::tcgetattr(0, &saved_);
    termios raw = saved_;
    ::cfmakeraw(&raw);
    ::tcsetattr(0, TCSANOW, &raw);
    inProgram_ = true;
  }

  void LeaveProgram() {
    if (!inProgram_) return;
    ::tcsetattr(0, TCSANOW, &saved_);
    term_->Reclaim();
    inProgram_ = false;
    known_ = false;  // the node sends its whole screen next
  }

  static void WriteAll(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t w = ::write(1, bytes.data() + at, bytes.size() - at);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      at += static_cast<std::size_t>(w);
    }
  }

  void ShowScreen() {
    const CellModel& view = note_.empty() ? model_ : WithNote(model_, note_, noted_);
    if (!known_)
      PresentAll(view, shown_, *term_);
    else
      Present(view, shown_, *term_);
    known_ = true;
  }

  // What the sysop typed for the child; false at Ctrl-], which detaches.
  bool RelayTyped() {
    char in[4096];
    const ssize_t n = ::read(0, in, sizeof in);
    if (n <= 0) return true;
    const std::string_view typed(in, static_cast<std::size_t>(n));
    const std::size_t cut = typed.find(static_cast<char>(kCtrlRightBracket));
    if (cut > 0) Send(fd_, ConsoleMessage(ConsoleMsg::kTyped, typed.substr(0, cut)));
    return cut == std::string_view::npos;
  }

  // The keys waiting on this terminal, as the node's local keys; false at
  // Ctrl-], which detaches.
  bool SendKeys() {
    while (term_->KeyReady()) {
      const int key = term_->ReadKey();
      if (key == kCtrlRightBracket) return false;
      if (key <= 0 || key == KeyCode::kExtended || key > KeyCode::kExtended + 255) continue;
      SendKey(key);
    }
    return true;
  }

  void SendKey(int key) {
    std::string p;
    PutU16(p, static_cast<std::uint16_t>(key));
    Send(fd_, ConsoleMessage(ConsoleMsg::kKey, p));
  }

  int fd_;
  int node_;
  std::unique_ptr<Terminal> term_;
  CellModel model_, shown_, noted_;
  std::string note_;  // what the node asks to show over its screen
  bool known_ = false, inProgram_ = false, recentInput_ = false;
  ScreenMessageReader reader_;
  termios saved_{};
  std::vector<std::uint8_t> buf_;
  std::vector<ScreenEvent> events_;
  std::string farewell_;
};

}  // namespace

int AttachToNode(const ConsoleTarget& target, int node, long pid) {
  int rows = 25, cols = 80;
  WindowSize(1, rows, cols);
  const NodeChoice choice = ChooseSocket(target, node, pid);
  std::string socket = choice.socket;
  if (!choice.choices.empty()) {
    socket = AskWhich(node, choice.choices);
    if (socket.empty()) return 1;
  }
  int fd = -1;
  std::string why;
  const AttachError error = ConnectForAttach(target, socket, rows, cols, fd, why);
  if (error != AttachError::kNone) {
    std::fprintf(stderr, "dudazir-console: %s\n", AttachErrorText(error, node, target, why, socket).c_str());
    return 1;
  }
  if (!::isatty(0) || !::isatty(1)) {
    ::close(fd);
    std::fprintf(stderr, "dudazir-console: attaching needs a terminal\n");
    return 2;
  }
  std::unique_ptr<Terminal> term = MakeCursesTerminal(0, 1);
  if (!term) {
    ::close(fd);
    std::fprintf(stderr, "dudazir-console: cannot drive this terminal (TERM)\n");
    return 2;
  }
  // Ctrl-C is a key for the node, not the end of the tool: Ctrl-] leaves.
  Catch(SIGINT, OnInterrupt);
  Catch(SIGWINCH, OnResize);
  Catch(SIGTERM, OnStop);
  Catch(SIGHUP, OnStop);
  std::signal(SIGPIPE, SIG_IGN);
  std::string farewell;
  {
    AttachedConsole console(fd, node, std::move(term));
    farewell = console.Run(rows, cols);
  }
  if (!farewell.empty()) std::fprintf(stderr, "dudazir-console: %s\n", farewell.c_str());
  return 0;
}

}  // namespace dudazir
