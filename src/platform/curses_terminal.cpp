#include "platform/curses_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include "platform/cp437.h"
#include "platform/terminal_identity.h"
#include "platform/terminal_keys.h"
#include "platform/utf8.h"

extern char** environ;

namespace dudazir {

namespace {

// The line on standard error, unless that may be the caller's line.
void WriteNotice(std::string_view line);

class HeadlessTerminal : public Terminal {
 public:
  void Draw(int, int, std::uint8_t, std::uint8_t) override {}
  void PlaceCursor(int, int) override {}
  void Flush() override {}
  bool KeyReady() override { return false; }
  int ReadKey() override { return -1; }
  int InputFd() const override { return -1; }
  void Release() override {}
  void Reclaim() override {}
  bool StuffKey(std::uint8_t, std::uint8_t) override { return false; }
  bool Headless() const override { return true; }
  void Notice(std::string_view line) override;
};

long NowMs() {
  using namespace std::chrono;
  return static_cast<long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// PC colour number (0-7) to the terminal's colour number.
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The wide characters need a UTF-8 character type; the sysop's locale is
// kept when it is one.
void UseUtf8Ctype() {
  if (std::setlocale(LC_CTYPE, "") && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  if (std::setlocale(LC_CTYPE, "C.UTF-8")) return;
  std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

// The terminfo type for a terminal: the one asked for, else $TERM, else xterm.
std::string TypeOf(const std::string& termType) {
  if (!termType.empty()) return termType;
  const char* env = std::getenv("TERM");
  return env && *env ? env : "xterm";
}

// Whether curses can drive these descriptors: both terminals, of a type
// terminfo knows. Nothing is written to them.
bool CursesCanDrive(int inFd, int outFd, const std::string& type) {
  if (!::isatty(inFd) || !::isatty(outFd)) return false;
  int err = 0;
  // Checked first: newterm would print its own complaint for an unknown type.
  if (setupterm(type.c_str(), outFd, &err) != OK) return false;
  del_curterm(cur_term);
  return true;
}

// What the terminal sends for a key, so that a stuffed key reads back as itself.
std::string KeyBytes(std::uint8_t ch, std::uint8_t scan) {
  if (ch != 0) return std::string(1, static_cast<char>(ch));
  for (char c = 'a'; c <= 'z'; ++c)
    if (AltKeyCode(c) == KeyCode::kExtended + scan) return std::string("\x1b") + c;
  const int code = KeyCode::kExtended + scan;
  if (code >= KeyCode::kF1 && code < KeyCode::kF1 + 10) {
    static const char* kF[10] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",   "\x1b[15~",
                                 "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~"};
    return kF[code - KeyCode::kF1];
  }
  return {};
}

class CursesTerminal final : public Terminal {
 public:
  CursesTerminal(int inFd, SCREEN* screen, std::FILE* in, std::FILE* out)
      : inFd_(inFd), screen_(screen), in_(in), out_(out) {
    set_term(screen_);
    cbreak();  // ISIG stays on: Ctrl-C is the sysop's Ctrl-Break
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);  // keys are decoded from the bytes, not by curses
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    curs_set(1);
    if (has_colors()) {
      start_color();
      brightColours_ = COLORS >= 16 && COLOR_PAIRS > 128;
      const int fgCount = brightColours_ ? 16 : 8;
      // Pair 0 is the terminal's own default colours, which need not be the
      // PC's; it is used only where the terminal has no pair to spare, and
      // then for light grey on black.
      spareZero_ = COLOR_PAIRS > fgCount * 8;
      if (!spareZero_) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
      for (int fg = 0; fg < fgCount; ++fg)
        for (int bg = 0; bg < 8; ++bg) {
          const short pair = PairOf(fg, bg);
          if (pair == 0) continue;
          const short f = static_cast<short>(kPcToCurses[fg & 7] + (fg >= 8 ? 8 : 0));
          init_pair(pair, f, kPcToCurses[bg]);
        }
      colours_ = true;
    }
    KeepKeysFromStoppingTheDoor();
    erase();
    refresh();
  }

  ~CursesTerminal() override {
    CursesTerminal::Release();
    delscreen(screen_);
    std::fclose(in_);
    std::fclose(out_);
  }

  void Draw(int row, int col, std::uint8_t ch, std::uint8_t attr) override {
    if (disconnected_) return;
    if (row < 0 || row >= kRows || col < 0 || col >= kCols) return;
    // Kept whole, whatever fits on the terminal now, so that a resized
    // terminal can be drawn again. While a child has the terminal only the
    // curses screen changes; Reclaim shows it.
    cells_[row * kCols + col] = {ch, attr};
    Put(row, col);
  }

  void PlaceCursor(int row, int col) override {
    cursorRow_ = row;
    cursorCol_ = col;
  }

  void Flush() override {
    if (released_ || disconnected_) return;
    FollowResize();
    move(std::min(cursorRow_, LINES - 1), std::min(cursorCol_, COLS - 1));
    refresh();
  }

  bool KeyReady() override {
    if (disconnected_) return false;
    Pump();
    return keys_.Ready(NowMs());
  }

  int ReadKey() override {
    if (disconnected_) return -1;
    Pump();
    return keys_.Next(NowMs());
  }

  int InputFd() const override { return inputGone_ || released_ || disconnected_ ? -1 : inFd_; }

  void Release() override {
    if (released_ || disconnected_) return;
    def_prog_mode();
    endwin();
    released_ = true;
  }

  void Reclaim() override {
    if (!released_ || disconnected_) return;
    released_ = false;
    reset_prog_mode();
    clearok(curscr, TRUE);  // the child left the screen in an unknown state
    refresh();
  }

  // The terminal's own screen comes back at endwin; the door's last screen
  // (a help text, a farewell) is written on it as plain text, so that it is
  // still there to read when the door has ended, without the status line.
  void Leave() override {
    if (disconnected_) return;
    Release();
    // Rows 1-24: the status line is the sysop's view of a running session,
    // and has nothing to say once the door has gone.
    int lastRow = -1;
    for (int row = 0; row < kRows - 1; ++row)
      for (int col = 0; col < kCols; ++col)
        if (cells_[row * kCols + col].ch != ' ' && cells_[row * kCols + col].ch != 0) lastRow = row;
    std::string text;
    for (int row = 0; row <= lastRow; ++row) {
      std::string line;
      for (int col = 0; col < kCols; ++col) AppendUtf8(line, Cp437ToUnicode(cells_[row * kCols + col].ch));
      while (!line.empty() && line.back() == ' ') line.pop_back();
      text += line;
      text += "\r\n";
    }
    if (!text.empty()) {
      std::fwrite(text.data(), 1, text.size(), out_);
      std::fflush(out_);
    }
  }

  bool StuffKey(std::uint8_t ch, std::uint8_t scan) override {
    if (disconnected_) return false;
    const std::string bytes = KeyBytes(ch, scan);
    if (bytes.empty()) return false;
    for (char b : bytes)
      if (::ioctl(inFd_, TIOCSTI, &b) != 0) return false;  // refused by the system (or not our tty)
    return true;
  }

  bool Headless() const override { return disconnected_; }

  bool IsDeviceOf(int fd) const override { return SameDevice(inFd_, fd) || SameDevice(::fileno(out_), fd); }

  // Standard error sent elsewhere (a file) takes the notices; on this
  // terminal they would tear the picture of the local screen.
  void Notice(std::string_view line) override {
    if (!IsDeviceOf(2)) WriteNotice(line);
  }

  void Disconnect() override { disconnected_ = true; }

 private:
  static constexpr int kRows = 25, kCols = 80;
  struct Shown {
    std::uint8_t ch = ' ', attr = 0x07;
  };

  // Puts a kept cell into the curses screen, if the terminal has room for it.
  void Put(int row, int col) {
    if (row >= LINES || col >= COLS) return;
    const Shown c = cells_[row * kCols + col];
    const wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(c.ch)), 0};
    const int fg = c.attr & 15, bg = (c.attr >> 4) & 7;
    attr_t a = A_NORMAL;
    short pair = 0;
    if (colours_) {
      pair = PairOf(brightColours_ ? fg : fg & 7, bg);
      if (!brightColours_ && fg >= 8) a |= A_BOLD;
    } else {
      if (fg >= 8) a |= A_BOLD;
      if (bg != 0 && fg == 0) a |= A_REVERSE;
    }
    if (c.attr & 0x80) a |= A_BLINK;
    cchar_t cell;
    setcchar(&cell, glyph, a, pair, nullptr);
    mvadd_wch(row, col, &cell);  // the bottom-right cell reports an error but is drawn
  }

  // A terminal that changed its size gets every cell that now fits.
  void FollowResize() {
    winsize ws{};
    if (::ioctl(::fileno(out_), TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    if (ws.ws_row == LINES && ws.ws_col == COLS) return;
    resizeterm(ws.ws_row, ws.ws_col);
    for (int row = 0; row < kRows; ++row)
      for (int col = 0; col < kCols; ++col) Put(row, col);
    clearok(curscr, TRUE);
  }

  short PairOf(int fg, int bg) const {
    const int n = fg * 8 + bg;
    if (spareZero_) return static_cast<short>(n + 1);
    // Light grey on black, the most common cell, takes pair 0; black on black its number.
    if (n == 7 * 8) return 0;
    if (n == 0) return 7 * 8;
    return static_cast<short>(n);
  }

  // Ctrl-C stays the interrupt, but Ctrl-Z and Ctrl-\ would suspend or dump
  // the door with a caller on the line, and Ctrl-S would stop the terminal
  // and with it every write of the door: they arrive as keys instead.
  void KeepKeysFromStoppingTheDoor() {
    termios t{};
    if (::tcgetattr(inFd_, &t) != 0) return;
    t.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF));
    t.c_cc[VSUSP] = _POSIX_VDISABLE;
    t.c_cc[VQUIT] = _POSIX_VDISABLE;
    ::tcsetattr(inFd_, TCSANOW, &t);
    def_prog_mode();  // what Reclaim puts back after a child program
  }

  // Takes what the terminal has sent, without blocking.
  void Pump() {
    if (inputGone_ || released_) return;
    for (;;) {
      pollfd p{inFd_, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) return;
      if (!(p.revents & POLLIN)) {
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) inputGone_ = true;
        return;
      }
      char buf[256];
      const ssize_t n = ::read(inFd_, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
      if (n <= 0) {
        inputGone_ = true;  // the sysop's terminal went away; no more keys, no busy waits
        return;
      }
      keys_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), NowMs());
    }
  }

  int inFd_;
  Shown cells_[kRows * kCols];
  SCREEN* screen_;
  std::FILE* in_;
  std::FILE* out_;
  KeyDecoder keys_;
  bool colours_ = false, brightColours_ = false, spareZero_ = false;
  bool released_ = false, inputGone_ = false, disconnected_ = false;
  int cursorRow_ = 0, cursorCol_ = 0;
};

// The door's own terminal, or the one DUDAZIR_CONSOLE names, taken into use
// only when something is first drawn on it, read from it or handed over.
// Until the session has opened its line the terminal may still turn out to
// be the caller's (a host that runs the door on its pty and names descriptor
// 0 in the drop file): found so, it is given up before a byte or a mode of
// the sysop's screen has reached it.
class DeferredTerminal : public Terminal {
 public:
  // `ownFd`: the terminal was opened for the door (DUDAZIR_CONSOLE), and its
  // descriptor goes with the terminal.
  DeferredTerminal(int inFd, int outFd, bool ownFd = false) : inFd_(inFd), outFd_(outFd), ownFd_(ownFd) {}
  ~DeferredTerminal() override {
    real_.reset();
    if (ownFd_) ::close(inFd_);
  }
  DeferredTerminal(const DeferredTerminal&) = delete;
  DeferredTerminal& operator=(const DeferredTerminal&) = delete;

  void Draw(int row, int col, std::uint8_t ch, std::uint8_t attr) override { Real().Draw(row, col, ch, attr); }
  void PlaceCursor(int row, int col) override { Real().PlaceCursor(row, col); }
  void Flush() override { Real().Flush(); }
  bool KeyReady() override { return Real().KeyReady(); }
  int ReadKey() override { return Real().ReadKey(); }
  int InputFd() const override { return Real().InputFd(); }
  void Release() override { Real().Release(); }
  void Reclaim() override { Real().Reclaim(); }
  void Leave() override {
    if (real_) real_->Leave();
  }
  bool StuffKey(std::uint8_t ch, std::uint8_t scan) override { return Real().StuffKey(ch, scan); }
  bool Headless() const override { return real_ && real_->Headless(); }
  // A terminal given up as the caller's line takes no notices either: its
  // standard error may be the same line.
  void Notice(std::string_view line) override {
    if (real_ && !givenUp_) real_->Notice(line);
  }
  bool IsDeviceOf(int fd) const override {
    return real_ ? real_->IsDeviceOf(fd) : SameDevice(inFd_, fd) || SameDevice(outFd_, fd);
  }
  void Disconnect() override {
    givenUp_ = true;
    if (real_)
      real_->Disconnect();
    else
      real_ = MakeHeadlessTerminal();
  }
  void StayHeadless() override {
    if (real_)
      real_->Disconnect();
    else
      real_ = MakeHeadlessTerminal();
  }

 private:
  Terminal& Real() const {
    if (!real_) {
      real_ = MakeCursesTerminal(inFd_, outFd_);
      if (!real_) real_ = MakeHeadlessTerminal();
    }
    return *real_;
  }

  int inFd_, outFd_;
  bool ownFd_;
  bool givenUp_ = false;
  mutable std::unique_ptr<Terminal> real_;
};

}  // namespace

bool MayBeTheLine(int fd) {
  const std::optional<DeviceId> terminal = DeviceOfFd(fd);
  if (!terminal) return true;
  // Every line setting counts, whichever port the command line names later.
  bool anyDefault = true;  // without DUDAZIR_LINE a port with no setting of its own is a serial port
  constexpr std::string_view kPrefix = "DUDAZIR_LINE";
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    if (!entry.starts_with(kPrefix)) continue;
    const std::size_t eq = entry.find('=');
    const std::string_view port = entry.substr(kPrefix.size(), eq - kPrefix.size());
    if (eq == std::string_view::npos || port.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const std::string_view value = entry.substr(eq + 1);
    if (value.empty()) continue;
    if (port.empty()) anyDefault = false;
    const LineDevices line = DevicesOfLineSetting(value);
    if (!line.known) return true;
    for (const DeviceId& d : line.devices)
      if (d == *terminal) return true;
  }
  // The serial ports /dev/ttyS0 to /dev/ttyS191: major 4, minors from 64.
  return anyDefault && terminal->inode == 0 && major(terminal->device) == 4 && minor(terminal->device) >= 64;
}

namespace {

// The line and a line end, as plain text on a descriptor.
// A notice is a line of the kit's, in code page 437 ("\xFE Error ..."): the
// sysop's standard error (a journal, a log, his terminal) reads UTF-8.
void WriteNoticeLine(int fd, std::string_view line) {
  std::string out;
  AppendCp437AsUtf8(out, line);
  out += '\n';
  for (std::size_t done = 0; done < out.size();) {
    const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void WriteNotice(std::string_view line) {
  if (MayBeTheLine(2)) return;
  // inetd and xinetd give a door's front the caller's connection as its
  // standard error too: a standard error that is the same socket as standard
  // input is the caller's, whatever the door has opened yet.
  struct stat st;
  if (::fstat(2, &st) == 0 && S_ISSOCK(st.st_mode) && SameDevice(2, 0)) return;
  WriteNoticeLine(2, line);
}

}  // namespace

void HeadlessTerminal::Notice(std::string_view line) { WriteNotice(line); }

std::unique_ptr<Terminal> MakeHeadlessTerminal() { return std::make_unique<HeadlessTerminal>(); }

namespace {

// Headless, because the terminal the door was started on is of a type the
// terminal database does not know: keys typed there would go nowhere and
// nothing would be drawn, so the sysop is told (HeadlessReason), unless the
// terminal turns out to be the caller's line.
class UnknownTypeTerminal : public HeadlessTerminal {
 public:
  // `ownFd`: the terminal was opened for the door (DUDAZIR_CONSOLE), and is closed with it.
  UnknownTypeTerminal(int inFd, int outFd, std::string type, bool ownFd = false)
      : inFd_(inFd), outFd_(outFd), type_(std::move(type)), ownFd_(ownFd) {}
  ~UnknownTypeTerminal() override {
    if (ownFd_) ::close(inFd_);
  }
  UnknownTypeTerminal(const UnknownTypeTerminal&) = delete;
  UnknownTypeTerminal& operator=(const UnknownTypeTerminal&) = delete;
  bool IsDeviceOf(int fd) const override { return SameDevice(inFd_, fd) || SameDevice(outFd_, fd); }
  void Disconnect() override {
    type_.clear();
    givenUp_ = true;
  }
  // As plain lines on the terminal the sysop looks at, and on standard error
  // where that is another place; nothing once the terminal is the caller's.
  void Notice(std::string_view line) override {
    if (givenUp_) return;
    WriteNoticeLine(outFd_, line);
    if (!SameDevice(outFd_, 2)) HeadlessTerminal::Notice(line);
  }
  std::string HeadlessReason() const override {
    if (type_.empty()) return {};
    return "The terminal type TERM=" + type_ +
           " is unknown here (no terminfo entry): the sysop's screen is not drawn and its keys are not read; the "
           "node runs headless (dudazir-console takes it). Set TERM to a known type, such as xterm-256color";
  }

 private:
  int inFd_, outFd_;
  std::string type_;
  bool ownFd_;
  bool givenUp_ = false;
};

// Whether the terminal database has the type (a terminal of it can be set up).
bool KnownType(int fd, const std::string& type) {
  int err = 0;
  if (setupterm(type.c_str(), fd, &err) != OK) return false;
  del_curterm(cur_term);
  return true;
}

}  // namespace

std::unique_ptr<Terminal> MakeCursesTerminal(int inFd, int outFd, const std::string& termType) {
  const std::string type = TypeOf(termType);
  if (!CursesCanDrive(inFd, outFd, type)) return nullptr;
  UseUtf8Ctype();
  const int in = ::dup(inFd), out = ::dup(outFd);
  std::FILE* fin = in >= 0 ? ::fdopen(in, "r") : nullptr;
  std::FILE* fout = out >= 0 ? ::fdopen(out, "w") : nullptr;
  SCREEN* screen = fin && fout ? newterm(type.c_str(), fout, fin) : nullptr;
  if (!screen) {
    if (fin)
      std::fclose(fin);
    else if (in >= 0)
      ::close(in);
    if (fout)
      std::fclose(fout);
    else if (out >= 0)
      ::close(out);
    return nullptr;
  }
  return std::make_unique<CursesTerminal>(inFd, screen, fin, fout);
}

namespace {

// False when fd is the controlling terminal of a session in which the door
// runs in the background (started with "&" from an interactive shell): taking
// the terminal would stop the door on SIGTTOU. Another terminal, or one with
// no foreground to tell, is the door's to use.
bool InForegroundOf(int fd) {
  const pid_t foreground = ::tcgetpgrp(fd);
  return foreground < 0 || foreground == ::getpgrp();
}

}  // namespace

std::unique_ptr<Terminal> MakeConsoleTerminal() {
  std::unique_ptr<Terminal> term;
  if (const char* named = std::getenv("DUDAZIR_CONSOLE"); named && *named) {
    if (std::string_view(named) == "none") return MakeHeadlessTerminal();
    const int fd = ::open(named, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      if (!MayBeTheLine(fd) && InForegroundOf(fd)) {
        if (CursesCanDrive(fd, fd, TypeOf({})))
          term = std::make_unique<DeferredTerminal>(fd, fd, /*ownFd=*/true);
        else if (::isatty(fd) && !KnownType(fd, TypeOf({})))
          return std::make_unique<UnknownTypeTerminal>(fd, fd, TypeOf({}), /*ownFd=*/true);
      }
      // The descriptor stays open as long as the terminal: it reads and stuffs keys on it.
      if (!term) ::close(fd);
    }
  } else if (::isatty(0) && ::isatty(1) && !MayBeTheLine(0) && !MayBeTheLine(1) && InForegroundOf(0) &&
             InForegroundOf(1)) {
    if (CursesCanDrive(0, 1, TypeOf({})))
      term = std::make_unique<DeferredTerminal>(0, 1);
    else if (!KnownType(1, TypeOf({})))
      return std::make_unique<UnknownTypeTerminal>(0, 1, TypeOf({}));
  }
  return term ? std::move(term) : MakeHeadlessTerminal();
}

}  // namespace dudazir
