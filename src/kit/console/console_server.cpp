#include "kit/console/console_server.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kit/console/console_protocol.h"
#include "kit/drivers/local_screen.h"
#include "kit/drivers/program_end.h"
#include "kit/session/sysop_notice.h"
#include "kit/state/kit_state.h"
#include "platform/console_socket.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "util/formatting.h"

namespace dudazir {

namespace {

// Attached consoles; a new one beyond takes the place of the one that has
// read nothing for longest (kStalledMs at least), or is told why not.
constexpr std::size_t kMaxConsoles = 8;
constexpr long long kStalledMs = 1000;
// Connections that have not yet said what they want: the oldest makes room.
constexpr std::size_t kMaxHello = 8;
// Keys typed ahead of the door, as the BIOS keyboard buffer held them (it held 15).
constexpr std::size_t kMaxKeys = 64;
// A connection that has said neither "list" nor "attach" by then is dropped.
constexpr long long kHelloMs = 3000;
// How long the end of a relayed child waits for its console to take the last
// output; not at all when the node is being stopped.
constexpr int kProgramEndWaitMs = 1000;
constexpr std::size_t kPacketBytes = 3 * (ConsoleMsg::kMaxPayload + 3);
constexpr std::size_t kOutputChunk = 4096;
// How often a node serving under a name of its own looks whether node<N>.sock is free.
constexpr long long kOwnNameEveryMs = 2000;

long long NowMs() {
  const DateTime t = Plat().clock->Now();
  return ((static_cast<long long>(t.day) * 24 + t.hour) * 60 + t.minute) * 60000LL + t.second * 1000LL +
         t.hundredths * 10LL;
}

ShortString TimeText() {
  const DateTime t = Plat().clock->Now();
  return DateTimeStamp(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// One console connected to the node: a presentation target whose terminal
// turns draws into cell messages, and the relay of a child program.
class Connection final : public Terminal, public ChildRelay {
 public:
  Connection(int id, int fd, long long now) : id_(id), fd_(fd), acceptedMs_(now), readMs_(now) {
    target.term = this;
    encoder_.SetShown(&target.shown);
  }
  ~Connection() override {
    RemovePresentationTarget(target);
    if (fd_ >= 0) ::close(fd_);
  }

  int Id() const { return id_; }
  int SocketFd() const { return fd_; }
  bool Gone() const { return gone_; }
  bool Attached() const { return reader_.Attached() && !gone_; }
  bool Held() const { return behind_; }
  bool InHello() const { return !reader_.Attached() && !gone_; }
  long long AcceptedMs() const { return acceptedMs_; }
  void Drop() {
    gone_ = true;
    target.paused = true;
  }

  // When the console last took anything it was sent: its socket's queue
  // found empty, or shorter than it was left.
  long long ReadMs() const { return readMs_; }
  // Looks at what the console has not yet taken; true when that is nothing.
  bool LookAtQueue(long long now) {
    int queued = 0;
    if (::ioctl(fd_, SIOCOUTQ, &queued) != 0) queued = 0;
    if (queued == 0 || queued < queued_) readMs_ = now;
    queued_ = queued;
    return queued == 0;
  }

  // Sends one packet now; a full socket drops it and holds the console's
  // screen until it reads again.
  void SendPacket(const std::string& packet) {
    if (packet.empty() || gone_) return;
    const long long now = NowMs();
    LookAtQueue(now);
    const int r = SendConsolePacket(fd_, packet);
    LookAtQueue(now);
    if (r < 0) {
      Drop();
    } else if (r == 0) {
      behind_ = true;
      target.paused = true;
      target.known = false;  // what it shows is no longer known: all of it next time
    }
  }
  // The console read again: its screen is sent whole at the next presentation.
  void Resume() {
    if (!behind_ || gone_) return;
    LookAtQueue(NowMs());  // it has read
    behind_ = false;
    if (!inProgram_) target.paused = false;
  }

  // Reads what waits: list requests are answered, keys handed to onKey. The
  // console is dropped at its end or when it speaks no protocol.
  template <typename OnKey>
  void Receive(OnKey onKey) {
    std::uint8_t buf[kPacketBytes];
    std::vector<ConsoleEvent> events;
    for (int packets = 0; packets < 64 && !gone_; ++packets) {
      const long n = ReceiveConsolePacket(fd_, buf, sizeof buf);
      if (n == -1) return;
      if (n <= 0 || !reader_.Feed({buf, static_cast<std::size_t>(n)}, events)) {
        Drop();  // its end, an error, or garbage: nothing it sent is acted on
        return;
      }
      for (ConsoleEvent& e : events) Act(e, onKey);
      events.clear();
    }
  }

  void BeginProgram() {
    inProgram_ = true;
    target.paused = true;
    relayOut_.push_back(ConsoleMessage(ConsoleMsg::kProgram));
  }
  void EndProgram() {
    relayOut_.push_back(ConsoleMessage(ConsoleMsg::kProgramEnd));
    // The console must have everything the child wrote, and the end, before any cell.
    for (int waited = 0; !relayOut_.empty() && !gone_; waited += 50) {
      Flush();
      if (relayOut_.empty() || gone_) break;
      if (waited >= kProgramEndWaitMs || StopSignalPending()) {
        Drop();
        break;
      }
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, 50);
    }
    relayOut_.clear();
    inProgram_ = false;
    behind_ = false;
    typed_.clear();
    if (!gone_) target.paused = false;
    target.known = false;
  }

  // --- Terminal: the presenter's draws become messages ---
  void Draw(int row, int col, std::uint8_t ch, std::uint8_t attr) override { encoder_.Cell(row, col, ch, attr); }
  void PlaceCursor(int row, int col) override { encoder_.Cursor(row, col); }
  void Flush() override {
    if (inProgram_) {
      SendRelayed();
      return;
    }
    SendPacket(encoder_.Take());
  }
  bool KeyReady() override { return false; }  // keys go through the server's queue
  int ReadKey() override { return -1; }
  int InputFd() const override { return fd_; }
  void Release() override {}
  void Reclaim() override {}
  bool StuffKey(std::uint8_t, std::uint8_t) override { return false; }

  // --- ChildRelay ---
  int Rows() const override { return rows_; }
  int Cols() const override { return cols_; }
  int Fd() const override { return fd_; }
  void Output(std::span<const std::uint8_t> bytes) override {
    for (std::size_t at = 0; at < bytes.size(); at += kOutputChunk) {
      const std::size_t n = std::min(kOutputChunk, bytes.size() - at);
      relayOut_.push_back(
          ConsoleMessage(ConsoleMsg::kOutput, std::string_view(reinterpret_cast<const char*>(bytes.data() + at), n)));
    }
  }
  bool Behind() const override { return !relayOut_.empty(); }
  bool Service(std::string& typed, int& rows, int& cols) override {
    SendRelayed();
    Receive([](int) {});  // keys typed while a child runs are the child's, as bytes
    typed += typed_;
    typed_.clear();
    if (resized_) {
      rows = rows_;
      cols = cols_;
      resized_ = false;
    }
    return !gone_;
  }

  PresentationTarget target;

 private:
  // A child's output is never dropped: it waits, and the child with it.
  void SendRelayed() {
    while (!relayOut_.empty() && !gone_) {
      const int r = SendConsolePacket(fd_, relayOut_.front());
      if (r < 0) Drop();
      if (r <= 0) return;
      relayOut_.pop_front();
    }
  }

  template <typename OnKey>
  void Act(ConsoleEvent& e, OnKey onKey);

  int id_;
  int fd_;
  long long acceptedMs_;
  long long readMs_;
  int queued_ = 0;  // what its socket held after the last look
  ConsoleMessageReader reader_;
  ScreenEncoder encoder_;
  bool gone_ = false, behind_ = false, inProgram_ = false, resized_ = false;
  int rows_ = 25, cols_ = 80;
  std::deque<std::string> relayOut_;
  std::string typed_;
};

}  // namespace

struct ConsoleServerState {
  bool active = false;
  int node = 0;
  int listenFd = -1;
  int nextId = 1;
  ShortString started;
  std::vector<std::unique_ptr<Connection>> consoles;
  struct Key {
    int code, from;
  };
  std::deque<Key> keys;
  int lastKeyFrom = 0;  // the console the last local key came from; 0 the sysop's terminal
  Connection* relayed = nullptr;
  std::array<WaitFd, 1 + kMaxConsoles + kMaxHello> waitFds;
  std::size_t waitCount = 0;
  bool programRunning = false;  // a hot key's program runs (relayed to a console or not)
  std::array<WaitFd, 1 + kMaxConsoles + kMaxHello> sideFds;
  std::string told;               // what the sysop was last told about the socket
  long long ownNameLookedMs = 0;  // when a provisional name last looked for node<N>.sock
};

namespace {

using ServerState = ConsoleServerState;

// The server's part of the kit's state, made at its first use.
ConsoleServerState& S() {
  OwnedPart<ConsoleServerState>& server = OwnSysop().Server;
  if (!server) {
    server = OwnedPart<ConsoleServerState>(new ConsoleServerState,
                                           PartDeleter<ConsoleServerState>{[](ConsoleServerState* s) { delete s; }});
  }
  return *server;
}

// A connection that never said what it wants has had its time (a clock that
// went back, at the turn of a month, counts as over).
bool HelloOver(const Connection& c, long long now) { return now < c.AcceptedMs() || now - c.AcceptedMs() >= kHelloMs; }

void QueueKey(int code, int from) {
  if (S().keys.size() < kMaxKeys) S().keys.push_back({code, from});  // a full buffer drops the key, as the BIOS did
}

void AcceptWaiting();
void RemoveGone();
bool HelloOver(const Connection& c, long long now);

bool ProgramRunning() { return S().programRunning; }

constexpr std::string_view kProgramNote = "the sysop is running a program";

// A console that watches while another (or the node's own terminal) runs a
// program: the screen as it is, and the note over it.
void ShowProgramNote(Connection& c) {
  if (!c.Attached() || &c == S().relayed) return;
  PresentAll(LocalScreen, c.target.shown, c);
  c.Flush();
  c.target.known = true;
  c.SendPacket(ConsoleMessage(ConsoleMsg::kNote, kProgramNote));
}

// While a program runs the door waits for it, not in its own waits: this is
// what that wait serves besides, so that a console that attaches meanwhile
// is answered, and one that leaves is let go. Keys typed meanwhile are the
// program's on the console it runs for, and nobody's on the others.
class ProgramSideWork final : public ChildSideWork {
 public:
  std::span<WaitFd> Fds() override {
    std::size_t n = 0;
    if (S().listenFd >= 0) S().sideFds[n++] = WaitFd{S().listenFd, false, false};
    for (auto& c : S().consoles)
      if (n < S().sideFds.size() && c.get() != S().relayed && !c->Gone())
        S().sideFds[n++] = WaitFd{c->SocketFd(), false, false};
    return {S().sideFds.data(), n};
  }
  void Serve() override {
    AcceptWaiting();
    const long long now = NowMs();
    for (std::size_t i = 0; i < S().consoles.size(); ++i) {
      Connection& c = *S().consoles[i];
      if (&c == S().relayed) continue;
      c.Receive([](int) {});
      if (c.InHello() && HelloOver(c, now)) c.Drop();
    }
    RemoveGone();
  }
};
ProgramSideWork SideWork;

// A place for one more attached console: free, or made by dropping the
// one that has read nothing for longest (not the one a program runs for).
// False when every attached console reads.
bool MakeRoom(const Connection& newcomer) {
  std::size_t attached = 0;
  for (auto& c : S().consoles)
    if (c->Attached() && c.get() != &newcomer) ++attached;
  if (attached < kMaxConsoles) return true;
  const long long now = NowMs();
  Connection* stalled = nullptr;
  for (auto& c : S().consoles) {
    if (!c->Attached() || c.get() == &newcomer || c.get() == S().relayed || c->LookAtQueue(now)) continue;
    const bool longer = !stalled || c->ReadMs() < stalled->ReadMs();
    if (longer && now >= c->ReadMs() && now - c->ReadMs() >= kStalledMs) stalled = c.get();
  }
  if (!stalled) return false;
  SendConsolePacket(stalled->SocketFd(),
                    ConsoleMessage(ConsoleMsg::kBye, std::string(1, static_cast<char>(ConsoleMsg::kByeReplaced))));
  stalled->Drop();
  return true;
}

NodeInfo ThisNode() {
  NodeInfo info;
  info.node = Session.NodeNumber;
  info.pid = static_cast<std::uint32_t>(::getpid());
  if (Host.HostFilesLoaded) info.caller = Host.Record.Str(ExitInfo::user_name).str();
  info.door = ProgramShortName();
  info.board = (Host.HostFilesLoaded ? Host.Config : Host.DefaultConfig).Str(ConfigRa::system_name).str();
  info.doing = Session.NodeActivityText.str();
  info.since = (Session.NodeActivitySince.empty() ? S().started : Session.NodeActivitySince).str();
  return info;
}

template <typename OnKey>
void Connection::Act(ConsoleEvent& e, OnKey onKey) {
  switch (e.kind) {
    case ConsoleEvent::Kind::kList:
      SendPacket(InfoMessage(ThisNode()));
      Drop();  // answered: the connection ends here
      return;
    case ConsoleEvent::Kind::kAttach: {
      if (!MakeRoom(*this)) {
        SendPacket(ConsoleMessage(ConsoleMsg::kBye, std::string(1, static_cast<char>(ConsoleMsg::kByeFull))));
        Drop();  // told why: every place is a reading console's
        return;
      }
      rows_ = e.rows;
      cols_ = e.cols;
      std::string p;
      p += static_cast<char>(ConsoleMsg::kVersion);
      PutU16(p, static_cast<std::uint16_t>(Session.NodeNumber));
      SendPacket(ConsoleMessage(ConsoleMsg::kWelcome, p));
      target.known = false;  // the first presentation draws every cell
      AddPresentationTarget(target);
      if (ProgramRunning()) ShowProgramNote(*this);  // nothing presents while the program runs
      return;
    }
    case ConsoleEvent::Kind::kKey:
      if (!inProgram_) onKey(e.key);
      return;
    case ConsoleEvent::Kind::kTyped:
      if (inProgram_ && typed_.size() < 65536) typed_ += e.typed;
      return;
    case ConsoleEvent::Kind::kWindow:
      rows_ = e.rows;
      cols_ = e.cols;
      resized_ = true;
      return;
  }
}

void RemoveGone() {
  std::erase_if(S().consoles, [](const std::unique_ptr<Connection>& c) {
    if (!c->Gone() || c.get() == S().relayed) return false;
    return true;
  });
}

void AcceptWaiting() {
  ConsoleSockets* sockets = Plat().consoleSockets;
  if (!sockets) return;
  for (int i = 0; i < 16; ++i) {
    const int fd = sockets->Accept();
    if (fd < 0) return;
    const long long now = NowMs();
    // Those that never said what they want have their time; with every such
    // place taken, the one that has waited longest goes.
    Connection* oldest = nullptr;
    std::size_t hellos = 0;
    for (auto& c : S().consoles) {
      if (!c->InHello()) continue;
      if (HelloOver(*c, now)) {
        c->Drop();
        continue;
      }
      ++hellos;
      if (!oldest || c->AcceptedMs() < oldest->AcceptedMs()) oldest = c.get();
    }
    if (hellos >= kMaxHello && oldest) oldest->Drop();
    RemoveGone();
    S().consoles.push_back(std::make_unique<Connection>(S().nextId++, fd, now));
  }
}

// Why the node's console is not served, or under which name: on the local
// screen, on standard error when headless, in the host's log. Said once.
void TellAboutSocket() {
  const std::string notice = Plat().consoleSockets ? Plat().consoleSockets->Notice() : std::string();
  if (notice.empty() || notice == S().told) return;
  S().told = notice;
  if (!Plat().terminal->Headless()) {
    LocalScreen.WriteText(notice);
    LocalScreen.WriteText("\r\n");
  }
  TellSysop(notice);
  LogForSysop(notice);
}

void Listen(int node) {
  S().listenFd = Plat().consoleSockets->Listen(node);
  S().ownNameLookedMs = NowMs();
  TellAboutSocket();
}

void FollowNodeNumber() {
  if (Session.NodeNumber == S().node) return;
  S().node = Session.NodeNumber;
  if (Plat().consoleSockets) Listen(S().node);
}

// A node that serves node<N>-<pid>.sock takes node<N>.sock once its live
// node has gone (its consoles stay attached).
void LookForOwnName() {
  ConsoleSockets* sockets = Plat().consoleSockets;
  if (!sockets || !sockets->Provisional()) return;
  const long long now = NowMs();
  if (now >= S().ownNameLookedMs && now - S().ownNameLookedMs < kOwnNameEveryMs) return;
  S().ownNameLookedMs = now;
  sockets->TakeOwnName();
}

}  // namespace

void StartConsoleServer() {
  if (S().active || !Plat().consoleSockets) return;
  Listen(Session.NodeNumber);
  if (S().listenFd < 0) return;
  S().active = true;
  S().node = Session.NodeNumber;
  S().started = TimeText();
  if (Plat().children) Plat().children->SetSideWork(&SideWork);
}

void StopConsoleServer() {
  if (!Sysop.Server) return;
  if (!S().active && S().consoles.empty()) {
    OwnSysop().Server.reset();
    return;
  }
  const std::string bye = ConsoleMessage(ConsoleMsg::kBye, std::string_view("\0", 1));
  for (auto& c : S().consoles)
    if (c->Attached() && !c->Held()) SendConsolePacket(c->SocketFd(), bye);
  S().relayed = nullptr;
  S().consoles.clear();
  if (Plat().consoleSockets) Plat().consoleSockets->Close();
  if (S().active && Plat().children) Plat().children->SetSideWork(nullptr);
  OwnSysop().Server.reset();
}

void ServeConsoles() {
  if (!S().active) return;
  FollowNodeNumber();
  LookForOwnName();
  const bool listenerWoke = S().waitCount > 0 && S().waitFds[0].fd == S().listenFd && S().waitFds[0].ready;
  if (S().waitCount > 0) S().waitFds[0].ready = false;
  if (S().consoles.empty() && !listenerWoke) return;  // nobody: nothing to look at

  // A new console is read at once: its first request is usually there already.
  if (listenerWoke) AcceptWaiting();
  // One look at every console, without waiting.
  std::array<pollfd, kMaxConsoles + kMaxHello> fds;
  const std::size_t count = std::min(S().consoles.size(), fds.size());
  for (std::size_t i = 0; i < count; ++i) {
    const Connection& c = *S().consoles[i];
    fds[i] = pollfd{c.SocketFd(), static_cast<short>(POLLIN | (c.Held() ? POLLOUT : 0)), 0};
  }
  if (count > 0 && ::poll(fds.data(), count, 0) < 0)
    for (std::size_t i = 0; i < count; ++i) fds[i].revents = 0;
  const long long now = NowMs();
  for (std::size_t i = 0; i < count; ++i) {
    Connection& c = *S().consoles[i];
    const short ev = fds[i].revents;
    if (ev & POLLOUT) c.Resume();
    if (ev & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      const int from = c.Id();
      c.Receive([from](int key) { QueueKey(key, from); });
    }
    if (c.InHello() && HelloOver(c, now)) c.Drop();
  }
  RemoveGone();
}

std::span<WaitFd> ConsoleWaitFds(bool keys) {
  S().waitCount = 0;
  if (!S().active) return {};
  if (S().listenFd >= 0)
    S().waitFds[S().waitCount++] = WaitFd{S().listenFd, false, false};
  else
    S().waitFds[S().waitCount++] = WaitFd{-1, false, false};  // keeps index 0 the listener's
  for (auto& c : S().consoles) {
    if (S().waitCount >= S().waitFds.size()) break;
    if (c->Gone()) continue;
    if (c->Held())
      S().waitFds[S().waitCount++] = WaitFd{c->SocketFd(), true, false};
    else if (keys || c->InHello())
      S().waitFds[S().waitCount++] = WaitFd{c->SocketFd(), false, false};
  }
  return {S().waitFds.data(), S().waitCount};
}

bool ConsoleKeyReady() {
  if (S().consoles.empty()) return false;
  if (S().keys.empty()) ServeConsoles();
  return !S().keys.empty();
}

int ReadConsoleKey() {
  if (S().keys.empty() && !S().consoles.empty()) ServeConsoles();
  if (S().keys.empty()) return -1;
  const ServerState::Key k = S().keys.front();
  S().keys.pop_front();
  S().lastKeyFrom = k.from;
  return k.code;
}

void NoteTerminalKey() { S().lastKeyFrom = 0; }

int AttachedConsoles() {
  int n = 0;
  for (auto& c : S().consoles)
    if (c->Attached()) ++n;
  return n;
}

bool SysopPresent() { return !Plat().terminal->Headless() || AttachedConsoles() > 0; }

ChildRelay* BeginConsoleProgram() {
  S().programRunning = S().active;
  if (S().lastKeyFrom != 0)
    for (auto& c : S().consoles)
      if (c->Id() == S().lastKeyFrom && c->Attached()) {
        S().relayed = c.get();
        c->BeginProgram();
        break;
      }
  for (auto& c : S().consoles) ShowProgramNote(*c);
  return S().relayed;
}

void EndConsoleProgram() {
  if (!S().programRunning && !S().relayed) return;
  S().programRunning = false;
  if (S().relayed) S().relayed->EndProgram();
  S().relayed = nullptr;
  // The note goes; the next presentation draws every cell.
  const std::string clear = ConsoleMessage(ConsoleMsg::kNote);
  for (auto& c : S().consoles)
    if (c->Attached()) {
      c->SendPacket(clear);
      c->target.known = false;
    }
  RemoveGone();
}

}  // namespace dudazir
