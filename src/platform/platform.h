// The services the kit takes from the operating system, each behind a small
// interface installed once at start-up. The real ones talk to Linux; unit
// tests install fakes (tests/fakes/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dudazir {

// A moment of the kit's clock: the local date and time of day.
struct DateTime {
  int year = 2026, month = 1, day = 1;  // month 1-12, day 1-31
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// One more descriptor a wait watches: for input, or for room to write.
// The wait sets `ready` when the descriptor is what woke it (or is ready at its end).
struct WaitFd {
  int fd = -1;
  bool forWrite = false;
  bool ready = false;
};

// The descriptors a wait watches for input (-1 entries are skipped).
struct WaitSet {
  int lineFd = -1;
  int consoleFd = -1;
  bool lineWritable = false;  // wait for the line to take output instead of for its input
  // The sysop's other side: the node's console socket and the consoles
  // attached to it (the storage is the console server's).
  std::span<WaitFd> sysop = {};
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime Now() = 0;
  // Blocks for at most maxMs, returning early when a descriptor of the set is
  // ready (or a signal arrives). The fake clock advances by maxMs instead.
  virtual void Wait(int maxMs, const WaitSet& set) = 0;
};

// What a line is, for the kit's handling of the bytes on it.
struct LineTraits {
  bool socket = false;  // a socket connection: the caller's Enter may come as CR LF, CR NUL or LF
  bool telnet = false;  // speaks telnet (commands in the input, 255 doubled in the output)
  bool gather = false;  // each write costs a system call and wakes the reader: output is worth gathering
  // The host's relay rather than the caller's own connection (a socket pair,
  // a connection the door made to its host, the door's standard input and
  // output): letting it go ends the door, and the host keeps the caller.
  bool relayed = false;
};

// The caller's line, as the serial driver stood for it. Never blocks.
class Line {
 public:
  virtual ~Line() = default;
  // Writes what the line takes now; returns how many bytes were taken.
  virtual std::size_t Write(std::span<const std::uint8_t> bytes) = 0;
  virtual bool InputReady() = 0;
  // The next received byte, -1 when nothing waits.
  virtual int Read() = 0;
  // What has been received, up to max bytes, without waiting: how many.
  virtual std::size_t ReadSome(std::uint8_t* buf, std::size_t max) {
    std::size_t n = 0;
    while (n < max && InputReady()) {
      const int b = Read();
      if (b < 0) break;
      buf[n++] = static_cast<std::uint8_t>(b);
    }
    return n;
  }
  virtual bool Carrier() = 0;
  virtual void SetDtr(bool raise) = 0;
  virtual void PurgeInput() = 0;
  virtual void PurgeOutput() = 0;
  // Returns when everything written has left.
  virtual void FlushOutput() = 0;
  // The descriptor to wait on and to hand to child programs; -1 for none.
  virtual int Fd() const = 0;
  // The descriptor output goes to, for waiting until the line takes more.
  virtual int WriteFd() const { return Fd(); }
  // True for lines whose descriptor a child program may inherit (every real line).
  virtual bool Inheritable() const { return false; }
  // Puts the line back the way the door keeps it (a tty's raw mode, the
  // descriptor's flags as the door found them), whatever a child program
  // that had it did to it.
  virtual void Reclaim() {}
  virtual LineTraits Traits() const { return {}; }
};

// Opens the caller's line; null when it cannot be opened.
class LineOpener {
 public:
  virtual ~LineOpener() = default;
  // The line the environment names for a port (1-based).
  virtual std::unique_ptr<Line> Open(int port) = 0;
  // A line named outright, in the environment's form ("fd:N", a path, ...),
  // as a drop file names it.
  virtual std::unique_ptr<Line> OpenNamed(std::string_view name) = 0;
  // Why the last open failed, in a few words for the sysop ("connection
  // refused", "descriptor 9 is not open"); empty when nothing is known.
  virtual std::string Why() const { return {}; }
  // The device Open takes for a port that no setting names (the port's
  // serial device); empty when a setting names its line.
  virtual std::string DefaultDeviceOf(int /*port*/) const { return {}; }
};

// The sysop's terminal, on which the local screen model is shown.
class Terminal {
 public:
  virtual ~Terminal() = default;
  // row 0-24, col 0-79; ch is a code page 437 byte, attr a PC attribute.
  virtual void Draw(int row, int col, std::uint8_t ch, std::uint8_t attr) = 0;
  virtual void PlaceCursor(int row, int col) = 0;
  // Sends what was drawn to the terminal.
  virtual void Flush() = 0;
  // Kit key codes: a byte, or 256 + scan code for an extended key; -1 for none.
  virtual bool KeyReady() = 0;
  virtual int ReadKey() = 0;
  virtual int InputFd() const = 0;
  // Hands the terminal to a child program in its normal mode, and takes it back.
  virtual void Release() = 0;
  virtual void Reclaim() = 0;
  // Gives the terminal back for good when the program ends, leaving the
  // door's last screen readable on it.
  virtual void Leave() { Release(); }
  // Leaves a keystroke in the terminal's input for whoever reads it next;
  // false where the system does not allow it.
  virtual bool StuffKey(std::uint8_t ch, std::uint8_t scan) = 0;
  // True when no terminal is attached: the model is kept, nothing is shown.
  virtual bool Headless() const { return false; }
  // A line of words for the sysop: the headless terminal writes it to the
  // door's standard error (where a daemon's log usually is), unless that may
  // be the caller's line; a terminal on screen writes it there only when
  // standard error is not the terminal itself.
  virtual void Notice(std::string_view /*line*/) {}
  // True when fd is another name of this terminal's device (the caller's
  // line must never be the sysop's terminal).
  virtual bool IsDeviceOf(int /*fd*/) const { return false; }
  // Stops using the terminal for good, without writing anything more to it:
  // from here on it is headless.
  virtual void Disconnect() {}
  // Keeps a terminal not yet in use from being taken into use (it may be the
  // caller's screen, though no line says so): the local screen is not shown
  // on it, and notices go to standard error as on a node without a terminal.
  virtual void StayHeadless() { Disconnect(); }
  // Why a terminal the door was started on shows nothing (its type is one
  // the terminal database does not know); empty when there is nothing to say.
  virtual std::string HeadlessReason() const { return {}; }
};

// What an open file does with its descriptor. The real one makes the plain
// POSIX calls; a test's file system hands out handles with its own, to make
// a disk fill up or a read never end. Errors are DOS error numbers.
class FileIo {
 public:
  virtual ~FileIo() = default;
  // Bytes read (0 at the end), or -1 with error.
  virtual long Read(int fd, void* buf, std::size_t count, int& error);
  // Bytes written (at least one), or -1 with error.
  virtual long Write(int fd, const void* buf, std::size_t count, int& error);
  virtual bool Seek(int fd, long offset, int& error);
  virtual long Size(int fd);
  virtual bool Truncate(int fd, long size, int& error);
  // Returns once what was written is on the disk.
  virtual bool Sync(int fd, int& error);
  virtual bool Close(int fd, int& error);
};

// The plain POSIX calls.
FileIo& PosixFileIo();

// An open host file. Errors are DOS error numbers (platform/dos_error.h), 0
// for none; every operation that fails sets one.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd, FileIo* io = &PosixFileIo()) : fd_(fd), io_(io) {}
  FileHandle(FileHandle&& o) noexcept : fd_(o.fd_), io_(o.io_) { o.fd_ = -1; }
  FileHandle& operator=(FileHandle&& o) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  FileIo* Io() const { return io_; }
  // Reads up to count bytes; sets error and returns -1 on failure, 0 at the end.
  long Read(void* buf, std::size_t count, int& error);
  // Reads until count bytes or the end: fewer than count only at the end;
  // -1 with error on failure.
  long ReadFull(void* buf, std::size_t count, int& error);
  // Writes all bytes; false (with error) when not everything could be written.
  bool Write(const void* buf, std::size_t count, int& error);
  bool Seek(long offset, int& error);
  // Takes an exclusive lock on the whole file for this handle without
  // waiting: an open-file-description lock (fcntl F_OFD_SETLK), which other
  // processes' fcntl locks respect; it goes when the handle is closed. False
  // with DOS error 33 while another holds it. The file must be open for writing.
  bool TryLock(int& error);
  long Size();
  // Cuts (or extends) the file to size bytes.
  bool Truncate(long size, int& error);
  // Returns once what was written is on the disk.
  bool Sync(int& error);
  // Closes; false (with error) when the close failed.
  bool Close(int& error);
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
  FileIo* io_ = &PosixFileIo();
};

enum class OpenMode { kRead, kWrite, kReadWrite, kAppend, kCreate /* create or truncate, write */ };

struct DirEntry {
  std::string name;  // as stored on disk
  bool isDir = false;
  bool hidden = false;
};

// Host files, named by DOS-style paths that the path resolver maps. A file
// the door reads or writes is a regular file: anything else in its place (a
// directory, a FIFO, a device) is refused as access denied, without waiting
// on it, and the opens that write never follow a symbolic link.
class Files {
 public:
  virtual ~Files() = default;
  // A handle that is not open sets error (never 0).
  virtual FileHandle Open(std::string_view dosPath, OpenMode mode, int& error) = 0;
  // 0 when deleted, else the DOS error (2 for a missing file).
  virtual int Remove(std::string_view dosPath) = 0;
  // Renames a file over another in the same directory; 0 or the DOS error.
  virtual int Rename(std::string_view fromDosPath, std::string_view toDosPath) = 0;
  // A new, empty file to be renamed over dosPath once it is written: in the
  // same directory, under one fixed name for that file (a file of that name
  // left by an earlier run is dropped first), with the permissions of the
  // file it will replace or, when there is none, those of a new file. Its
  // DOS path goes to `name`. Access denied where the directory takes no new
  // files, or where dosPath is there but is no regular file (a symbolic link
  // included).
  virtual FileHandle CreateBeside(std::string_view dosPath, std::string& name, int& error) = 0;
  // Replaces a whole file with bytes, so that a reader finds the old
  // contents or the new ones, never a part: they go to a file beside it that
  // is renamed over it once all of it is on the disk. Where the directory
  // takes no new files the file is rewritten where it is, and a rewrite that
  // fails (a full disk) leaves the old contents. A symbolic link in the
  // file's place is refused either way. 0 or the DOS error; on failure the
  // old file is as it was and nothing is left beside it.
  virtual int Replace(std::string_view dosPath, std::span<const std::uint8_t> bytes);
  // True when an entry of that name exists (file or directory).
  virtual bool Exists(std::string_view dosPath) = 0;
  // Entries of a directory whose names match a DOS wildcard pattern ("ENTER*.ANS"),
  // in directory order. pattern is a DOS path whose last component may hold * and ?.
  virtual std::vector<DirEntry> List(std::string_view dosPattern) = 0;
  virtual std::string CurrentDir() = 0;
  // 0 on success, else the DOS error.
  virtual int ChangeDir(const std::string& hostDir) = 0;
  // Free bytes of a drive letter; false when the drive does not exist.
  virtual bool FreeSpace(char drive, std::int64_t& bytes) = 0;
};

// The program's environment variables.
class Environment {
 public:
  virtual ~Environment() = default;
  // The value, or none when the variable is not set.
  virtual std::optional<std::string> Get(std::string_view name) = 0;
};

// Child programs: started and waited for. Status as the kit reports it:
// 0x00nn exit code nn, 0x01nn/0x02nn ended by a signal, 0x03nn not started
// (nn the DOS error).
struct ChildCommand {
  std::string program;            // host path of the program to run
  std::vector<std::string> args;  // argv[1..]
};
// A sysop console far from the door (attached over the node's socket), to
// which a child program's pseudo-terminal is relayed while it runs.
class ChildRelay {
 public:
  virtual ~ChildRelay() = default;
  // The console's window, for the child's terminal.
  virtual int Rows() const = 0;
  virtual int Cols() const = 0;
  // The descriptor to wait on: for the console's input, and for room when
  // Behind() says output waits.
  virtual int Fd() const = 0;
  // What the child wrote, for the console; kept when the console is slow.
  virtual void Output(std::span<const std::uint8_t> bytes) = 0;
  // True while output waits for the console to take it: the child's
  // terminal is then not read, so that a slow console slows the child.
  virtual bool Behind() const = 0;
  // Sends what waits and takes what the console sent: the bytes typed for
  // the child are appended to `typed`, a new window size is set in rows and
  // cols (left as they are otherwise). False once the console is gone.
  virtual bool Service(std::string& typed, int& rows, int& cols) = 0;
};

// What a wait for a child program serves besides the child: the node's
// console socket, so that a console that attaches or speaks while a program
// runs is answered.
class ChildSideWork {
 public:
  virtual ~ChildSideWork() = default;
  // The descriptors to watch now (storage kept until the next call).
  virtual std::span<WaitFd> Fds() = 0;
  // One of them was ready.
  virtual void Serve() = 0;
};

class Children {
 public:
  virtual ~Children() = default;
  // What every wait for a child serves besides it; null for nothing.
  virtual void SetSideWork(ChildSideWork* work) { (void)work; }
  virtual std::uint16_t Run(const ChildCommand& command, int lineFd) = 0;
  // The same with the child on a pseudo-terminal whose other end is relayed
  // to a sysop console; where that cannot be done, as Run.
  virtual std::uint16_t RunRelayed(const ChildCommand& command, int lineFd, ChildRelay& relay) {
    (void)relay;
    return Run(command, lineFd);
  }
};

// The one way the program ends.
class Ender {
 public:
  virtual ~Ender() = default;
  [[noreturn]] virtual void End(int code) = 0;
};

// The UNIX socket on which a node serves its console to dudazir-console.
class ConsoleSockets {
 public:
  virtual ~ConsoleSockets() = default;
  // Serves node n: the listening descriptor (the socket made, a stale one
  // replaced, a name of its own when a live node has node<N>.sock), or -1
  // when it is not served (turned off, a run directory that is not the
  // door's user's private one). Called again when the node changes.
  virtual int Listen(int node) = 0;
  // A waiting connection from an allowed peer (the door's user or root),
  // non-blocking; -1 when none waits. A refused peer is closed here before
  // anything is sent to it.
  virtual int Accept() = 0;
  // Stops listening and removes the socket; safe to call more than once.
  virtual void Close() = 0;
  // What the last Listen has to tell the sysop: why nothing is served, or
  // the name served meanwhile when node<N>.sock is another live node's;
  // empty when nothing.
  virtual std::string Notice() const { return {}; }
  // Serving under a name of this node's own (node<N>-<pid>.sock) because
  // node<N>.sock was another live node's.
  virtual bool Provisional() const { return false; }
  // Gives the listening socket the name node<N>.sock once that is free (the
  // descriptor stays); true when it did.
  virtual bool TakeOwnName() { return false; }
};

struct Platform {
  Clock* clock = nullptr;
  Files* files = nullptr;
  Terminal* terminal = nullptr;  // never null: a headless terminal when there is none
  Children* children = nullptr;
  Ender* ender = nullptr;
  LineOpener* lines = nullptr;
  Environment* env = nullptr;                // the process's own when none is given
  ConsoleSockets* consoleSockets = nullptr;  // null: the node serves no console
};

// Installs the services; the pointers must live until the program ends.
void InstallPlatform(const Platform& platform);
Platform& Plat();

}  // namespace dudazir
