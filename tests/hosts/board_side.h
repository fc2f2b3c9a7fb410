// What the stand-in boards share: the board's side of the caller's telnet
// connection (the board speaks telnet with the caller itself, as the hosts
// do), the menu the caller picks the door from, the door's process, the
// relay between the door and the caller, and the board's own record of what
// happened (a line per event, for the test to read).
//
// None of this is the kit's: the boards are written from what the hosts do,
// so that the door is tested against them rather than against itself.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace board {

long long NowMs();

// What a board sends when a door has ended, before its own text: a door cut
// off mid-screen may have left an escape sequence unfinished (CAN ends it),
// and its colours (reset), and the cursor where it was.
inline constexpr const char* kAfterTheDoor = "\x18\x1b[0m\r\n";

// --key value pairs; a key given twice keeps the last value.
class Options {
 public:
  Options(int argc, char** argv);
  std::string Get(const std::string& key, const std::string& fallback = {}) const;
  bool Has(const std::string& key) const { return values_.count(key) > 0; }

 private:
  std::map<std::string, std::string> values_;
};

// The board's record: one line per event, written at once.
class Record {
 public:
  explicit Record(std::string path) : path_(std::move(path)) {}
  void Say(const std::string& line) const;

 private:
  std::string path_;
};

// Bytes appended to a file as they pass (empty path: nothing kept).
class Transcript {
 public:
  explicit Transcript(std::string path) : path_(std::move(path)) {}
  void Add(std::string_view bytes) const;

 private:
  std::string path_;
};

void WriteFile(const std::string& path, std::string_view text);
std::string ReadFile(const std::string& path);
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);
// Writes every byte, waiting while the descriptor is full; false once it fails.
bool WriteAll(int fd, std::string_view bytes);

// A TCP listener on the loopback (or every interface), its port in `port`.
int Listen(bool everyInterface, int& port);
// The next connection within ms, or -1.
int AcceptWithin(int listener, int ms);

// Code page 437 bytes 0x80-0xFF as the UTF-8 of their glyphs; everything
// below 0x80 (the controls and the escape sequences) as it is.
std::string Cp437ToUtf8(std::string_view text);

// The caller's telnet connection as a board keeps it.
class TelnetCaller {
 public:
  explicit TelnetCaller(int fd) : fd_(fd) {}
  ~TelnetCaller();
  // The board will echo and suppress go-ahead, and asks for the terminal
  // type; waits up to ms for the client's answer.
  void Negotiate(int ms);
  const std::string& TerminalType() const { return terminalType_; }
  // A BBS terminal takes code page 437; anything else (xterm and its kind)
  // is taken for UTF-8, as the boards do by the terminal type.
  bool Utf8Terminal() const;
  // What the caller typed, telnet taken out and Enter as one CR; false
  // once the caller has gone.
  bool Read(std::string& data);
  // Data for the caller, 255 doubled; false once the caller has gone.
  bool Send(std::string_view data);
  // Keeps every byte sent to the caller from now on, as it went out.
  void KeepWire(const Transcript* wire) { wire_ = wire; }
  // A command typed at the board's prompt, echoed, up to Enter, in upper
  // case (" " for Enter alone); empty when the caller has gone or typed
  // nothing for a minute.
  std::string ReadCommand();
  int Fd() const { return fd_; }
  void Close();

 private:
  void TakeByte(unsigned char b, std::string& data);
  int fd_;
  enum class State { kData, kIac, kOption, kSub, kSubIac } state_ = State::kData;
  std::string sub_;
  std::string terminalType_;
  bool afterCr_ = false;
  const Transcript* wire_ = nullptr;
};

// A door started by a board: the program and its arguments, its directory,
// its environment, and which descriptors it gets.
struct DoorStart {
  std::vector<std::string> argv;
  std::string cwd;
  std::vector<std::string> env;  // NAME=value
  int stdinFd = -1, stdoutFd = -1, stderrFd = -1;
  bool ptyIsControllingTerminal = false;  // stdin is a pty slave to make the door's terminal
  std::vector<int> keep;                  // more descriptors the door inherits, at their numbers
};
pid_t StartDoor(const DoorStart& start);
// The door's exit status as the record says it ("exit 0", "signal 9"); ""
// while it runs. Waits up to ms.
std::string WaitDoor(pid_t pid, int ms);
// The door's status once it has ended within ms; a door still running then
// is killed ("still running, killed: signal 9").
std::string EndOfDoor(pid_t pid, int ms);

// How a relay ended.
enum class RelayEnd { kDoorSide, kCallerGone };
// Moves bytes between the door's descriptor and the caller until one side
// closes. toCaller turns the door's bytes into what the caller gets (before
// telnet's escaping); fromDoor keeps them as the door sent them. After
// closeAfter bytes from the door (0: never) the board stops relaying,
// mid-screen, and the caller of Relay closes the door's side.
RelayEnd Relay(TelnetCaller& caller, int doorFd, const std::function<std::string(std::string_view)>& toCaller,
               const Transcript& fromDoor, std::size_t closeAfter = 0);

}  // namespace board
