// The real files of a test, with faults laid on chosen names: a file another
// node holds, a directory that takes no new file, a disk that fills up at a
// given byte, writes, closes, syncs and renames that fail, a read that never
// ends and one that would block like a FIFO's. Every path the kit's own
// procedures take (a whole-file replacement, a log line, a retried open)
// meets them, in a millisecond and without root.
//
// Names are matched on the last path component without regard to case. A
// path that starts with "\" (the root of the current drive) is taken from the
// test's own root directory when one is given.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/posix_files.h"

namespace dudazir {

class FaultyFiles : public PosixFiles {
 public:
  struct Faults {
    // The opens that meet the name answer `error` (0: none do), `times`
    // times (-1: for ever); `attempts` counts the opens that met it.
    int error = 0;
    int times = -1;
    bool onRead = true;
    bool onWrite = true;
    int attempts = 0;
    // What an open file of that name does.
    int readError = 0;        // every read fails with it
    int endless = -1;         // a byte the file goes on with for ever: no read reaches its end
    bool wouldBlock = false;  // every read answers as a FIFO with no writer would
    int writeError = 0;       // a write fails with it once writeErrorAfter bytes went to the file
    long writeErrorAfter = 0;
    bool writeErrorOnce = false;  // only the first write that meets it fails
    int syncError = 0;
    int closeError = 0;
    // What is done to the name.
    int renameError = 0;        // renaming a file over it
    int createBesideError = 0;  // its directory takes no new file (DosError::kAccessDenied)
  };

  explicit FaultyFiles(std::string root = {}) : root_(std::move(root)), io_(*this) {}
  FaultyFiles(const FaultyFiles&) = delete;
  FaultyFiles& operator=(const FaultyFiles&) = delete;
  void SetRoot(std::string root) { root_ = std::move(root); }

  Faults& On(std::string_view name) { return faults_[Upper(name)]; }
  // Held by another program: every open answers a sharing violation.
  Faults& Lock(std::string_view name, int error = DosError::kSharingViolation) {
    Faults& f = On(name);
    f.error = error;
    return f;
  }
  Faults* Find(std::string_view path) {
    auto it = faults_.find(Upper(LastComponent(path)));
    return it == faults_.end() ? nullptr : &it->second;
  }

  // Room left on the disk for new bytes (-1: as much as needed). Writing past
  // a file's end takes from it; cutting a file gives it back, unless another
  // program takes every block freed at once (keptFull).
  long freeBytes = -1;
  bool keptFull = false;

  FileHandle Open(std::string_view dosPath, OpenMode mode, int& error) override {
    Faults* f = Find(dosPath);
    if (f) {
      const bool reading = mode == OpenMode::kRead;
      if ((reading && f->onRead) || (!reading && f->onWrite)) {
        ++f->attempts;
        if (f->error && f->times != 0) {
          if (f->times > 0) --f->times;
          error = f->error;
          return {};
        }
      }
    }
    return Wrap(PosixFiles::Open(Map(dosPath), mode, error), f);
  }
  FileHandle CreateBeside(std::string_view dosPath, std::string& name, int& error) override {
    Faults* f = Find(dosPath);
    if (f && f->createBesideError) {
      error = f->createBesideError;
      return {};
    }
    return Wrap(PosixFiles::CreateBeside(Map(dosPath), name, error), f);
  }
  int Rename(std::string_view from, std::string_view to) override {
    if (Faults* f = Find(to); f && f->renameError) return f->renameError;
    return PosixFiles::Rename(Map(from), Map(to));
  }
  int Remove(std::string_view p) override { return PosixFiles::Remove(Map(p)); }
  bool Exists(std::string_view p) override { return PosixFiles::Exists(Map(p)); }
  std::vector<DirEntry> List(std::string_view p) override { return PosixFiles::List(Map(p)); }

  std::string Map(std::string_view p) const {
    if (!root_.empty() && !p.empty() && p[0] == '\\') return root_ + std::string(p);
    return std::string(p);
  }

 private:
  class Io : public FileIo {
   public:
    explicit Io(FaultyFiles& files) : files_(files) {}
    std::map<int, std::pair<Faults*, long>> open;  // descriptor: its faults, bytes written to it

    long Read(int fd, void* buf, std::size_t count, int& error) override {
      if (Faults* f = open[fd].first) {
        if (f->readError) {
          error = f->readError;
          return -1;
        }
        if (f->wouldBlock) {
          error = DosError::kSharingViolation;  // what "try again later" reads as
          return -1;
        }
        if (f->endless >= 0) {
          std::memset(buf, f->endless, count);
          return static_cast<long>(count);
        }
      }
      return FileIo::Read(fd, buf, count, error);
    }
    long Write(int fd, const void* buf, std::size_t count, int& error) override {
      auto& [f, written] = open[fd];
      if (f && f->writeError) {
        const long allowed = f->writeErrorAfter - written;
        if (allowed <= 0) {
          error = f->writeError;
          if (f->writeErrorOnce) f->writeError = 0;
          return -1;
        }
        count = std::min(count, static_cast<std::size_t>(allowed));
      }
      if (files_.freeBytes >= 0) {
        const long growth = EndAfter(fd, count) - Size(fd);
        if (growth > files_.freeBytes) {
          const long fits = static_cast<long>(count) - (growth - files_.freeBytes);
          if (fits <= 0) {
            error = DosError::kDiskWriteError;
            return -1;
          }
          count = static_cast<std::size_t>(fits);
        }
      }
      const long before = Size(fd);
      const long n = FileIo::Write(fd, buf, count, error);
      if (n > 0) {
        written += n;
        if (files_.freeBytes >= 0) files_.freeBytes -= std::max(0L, Size(fd) - before);
      }
      return n;
    }
    bool Truncate(int fd, long size, int& error) override {
      const long before = Size(fd);
      if (files_.freeBytes >= 0 && size - before > files_.freeBytes) {
        error = DosError::kDiskWriteError;
        return false;
      }
      if (!FileIo::Truncate(fd, size, error)) return false;
      if (files_.freeBytes >= 0 && !(size < before && files_.keptFull)) files_.freeBytes -= size - before;
      return true;
    }
    bool Sync(int fd, int& error) override {
      if (Faults* f = open[fd].first; f && f->syncError) {
        error = f->syncError;
        return false;
      }
      return FileIo::Sync(fd, error);
    }
    bool Close(int fd, int& error) override {
      Faults* f = open[fd].first;
      open.erase(fd);
      const bool closed = FileIo::Close(fd, error);
      if (f && f->closeError) {
        error = f->closeError;
        return false;
      }
      return closed;
    }

   private:
    // Where the file ends once count bytes are written at its position.
    static long EndAfter(int fd, std::size_t count) {
      const int flags = ::fcntl(fd, F_GETFL);
      struct stat st;
      ::fstat(fd, &st);
      const long at = (flags >= 0 && (flags & O_APPEND)) ? static_cast<long>(st.st_size)
                                                         : static_cast<long>(::lseek(fd, 0, SEEK_CUR));
      return std::max(static_cast<long>(st.st_size), at + static_cast<long>(count));
    }
    FaultyFiles& files_;
  };

  FileHandle Wrap(FileHandle real, Faults* f) {
    if (!real.IsOpen()) return real;
    const int fd = real.Release();
    io_.open[fd] = {f, 0};
    return FileHandle(fd, &io_);
  }
  static std::string Upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
  }
  static std::string_view LastComponent(std::string_view p) {
    const std::size_t cut = p.find_last_of("\\/");
    return cut == std::string_view::npos ? p : p.substr(cut + 1);
  }

  std::string root_;
  Io io_;
  std::map<std::string, Faults> faults_;
};

}  // namespace dudazir
