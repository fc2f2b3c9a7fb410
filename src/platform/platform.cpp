#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/dos_path.h"

namespace dudazir {

namespace {

Platform installed;

class ProcessEnvironment : public Environment {
 public:
  std::optional<std::string> Get(std::string_view name) override {
    // The name is copied into a string because getenv needs a terminating zero, which a
    // string_view does not promise.
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  }
};

// The old contents are kept in memory while a file is rewritten in place, to
// be put back if the new ones cannot all be written; past this size they are not.
constexpr long kKeptForRestore = 1 << 20;

// The size of `out` on entry is the number of bytes asked for; it shrinks to what was read if the
// file ends sooner.
bool ReadAll(FileHandle& file, std::vector<std::uint8_t>& out, int& error) {
  const long n = file.ReadFull(out.data(), out.size(), error);
  if (n < 0) return false;
  out.resize(static_cast<std::size_t>(n));
  return true;
}

// Rewrites a file where it is. What needs room the disk may not have (the
// part past the old end) is written first, so that a full disk leaves the old
// contents whole; the rest goes over bytes that are already there.
int RewriteInPlace(Files& files, std::string_view dosPath, std::span<const std::uint8_t> bytes) {
  int error = 0;
  FileHandle file = files.Open(dosPath, OpenMode::kReadWrite, error);
  if (!file.IsOpen()) return error;
  const long oldSize = file.Size();
  if (oldSize < 0) return DosError::kDiskReadError;
  std::vector<std::uint8_t> old;
  const bool keep = oldSize <= kKeptForRestore;
  if (keep) {
    old.resize(static_cast<std::size_t>(oldSize));
    if (!ReadAll(file, old, error)) return error;
  }
  const std::size_t oldBytes = static_cast<std::size_t>(oldSize);
  // The bytes both versions cover. With 100 old bytes and 150 new ones, bytes 100-149 are appended
  // first and 0-99 overwritten after; with 150 old and 100 new, 0-99 are overwritten and the file
  // is then cut to 100.
  const std::size_t common = std::min(oldBytes, bytes.size());
  int ignored = 0;
  if (bytes.size() > oldBytes) {
    if (!file.Seek(oldSize, error) || !file.Write(bytes.data() + oldBytes, bytes.size() - oldBytes, error)) {
      // Undoing the append has its own error variable, so that the caller gets the error that
      // stopped the write.
      file.Truncate(oldSize, ignored);
      return error;
    }
  }
  if (!file.Seek(0, error) || !file.Write(bytes.data(), common, error)) {
    if (keep && file.Seek(0, ignored)) file.Write(old.data(), std::min(common, old.size()), ignored);
    file.Truncate(oldSize, ignored);
    return error;
  }
  // Shortening waits until the new bytes are in, because the restore above puts back only the
  // common part and relies on the old tail still being there.
  if (bytes.size() < oldBytes && !file.Truncate(static_cast<long>(bytes.size()), error)) return error;
  if (!file.Sync(error)) return error;
  if (!file.Close(error)) return error;
  return 0;
}

}  // namespace

void InstallPlatform(const Platform& platform) {
  // Static, so that the pointer stored below stays valid until the program ends.
  static ProcessEnvironment processEnvironment;
  installed = platform;
  if (!installed.env) installed.env = &processEnvironment;
}
Platform& Plat() { return installed; }

int Files::Replace(std::string_view dosPath, std::span<const std::uint8_t> bytes) {
  std::string temp;
  int error = 0;
  FileHandle file = CreateBeside(dosPath, temp, error);
  if (!file.IsOpen()) {
    // A directory the door may not add to can still hold a file it may
    // rewrite: better rewritten in place than not written at all. (A link
    // in the file's place is refused here too: the rewrite does not follow it.)
    if (error == DosError::kAccessDenied) return RewriteInPlace(*this, dosPath, bytes);
    // A handle that did not open must not be reported as 0, which callers take for success.
    return error ? error : DosError::kAccessDenied;
  }
  // Synced before the rename, so that the name never moves to contents that are not yet on the
  // disk.
  if (file.Write(bytes.data(), bytes.size(), error)) file.Sync(error);
  int closeError = 0;
  // The close is made even after a failed write, but its error counts only when there was none
  // before.
  if (!file.Close(closeError) && !error) error = closeError;
  if (!error) error = Rename(temp, dosPath);
  if (error) Remove(temp);
  return error;
}

FileIo& PosixFileIo() {
  static FileIo io;
  return io;
}

long FileIo::Read(int fd, void* buf, std::size_t count, int& error) {
  for (;;) {
    const ssize_t n = ::read(fd, buf, count);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    error = DosErrorFromErrno(errno, /*writing=*/false);
    return -1;
  }
}

long FileIo::Write(int fd, const void* buf, std::size_t count, int& error) {
  for (;;) {
    const ssize_t n = ::write(fd, buf, count);
    if (n > 0) return static_cast<long>(n);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing is an error too, or the loop in FileHandle::Write would make no
    // progress.
    error = n < 0 ? DosErrorFromErrno(errno, /*writing=*/true) : DosError::kDiskWriteError;
    return -1;
  }
}

bool FileIo::Seek(int fd, long offset, int& error) {
  if (::lseek(fd, offset, SEEK_SET) < 0) {
    error = DosErrorFromErrno(errno, false);
    return false;
  }
  return true;
}

long FileIo::Size(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<long>(st.st_size);
}

bool FileIo::Truncate(int fd, long size, int& error) {
  int rc;
  do rc = ::ftruncate(fd, size);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    error = DosErrorFromErrno(errno, true);
    return false;
  }
  return true;
}

bool FileIo::Sync(int fd, int& error) {
  // EINVAL means the descriptor is of a kind that cannot be synced, which counts as success.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    error = DosErrorFromErrno(errno, true);
    return false;
  }
  return true;
}

bool FileIo::Close(int fd, int& error) {
  // Linux has already released the descriptor when close reports EINTR; a second close could hit a
  // file opened since under the same number.
  if (::close(fd) != 0 && errno != EINTR) {
    error = DosErrorFromErrno(errno, true);
    return false;
  }
  return true;
}

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) {
      int ignored = 0;
      io_->Close(fd_, ignored);
    }
    fd_ = o.fd_;
    io_ = o.io_;
    // The source gives up the descriptor, so that its destructor does not close it again.
    o.fd_ = -1;
  }
  return *this;
}

// A close error is lost here; a caller that needs it calls Close first, which leaves nothing for
// the destructor to do.
FileHandle::~FileHandle() {
  if (fd_ >= 0) {
    int ignored = 0;
    io_->Close(fd_, ignored);
  }
}

long FileHandle::Read(void* buf, std::size_t count, int& error) {
  if (fd_ < 0) {
    error = DosError::kInvalidHandle;
    return -1;
  }
  return io_->Read(fd_, buf, count, error);
}

long FileHandle::ReadFull(void* buf, std::size_t count, int& error) {
  char* p = static_cast<char*>(buf);
  std::size_t got = 0;
  // One read may return less than asked: with count 10 and reads of 4, 3 and 0 bytes the result is
  // 7. An error after some bytes still gives -1.
  while (got < count) {
    const long n = Read(p + got, count - got, error);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long>(got);
}

bool FileHandle::Write(const void* buf, std::size_t count, int& error) {
  if (fd_ < 0) {
    error = DosError::kInvalidHandle;
    return false;
  }
  const char* p = static_cast<const char*>(buf);
  // Goes on after a partial write from where it stopped; a count of 0 succeeds without a call.
  while (count > 0) {
    const long n = io_->Write(fd_, p, count, error);
    if (n <= 0) {
      if (!error) error = DosError::kDiskWriteError;
      return false;
    }
    p += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool FileHandle::TryLock(int& error) {
  // Zeroed as a whole because open-file-description locks require l_pid to be 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file, however it grows
  for (;;) {
    if (::fcntl(fd_, F_OFD_SETLK, &lock) == 0) return true;
    if (errno == EINTR) continue;
    error = errno == EAGAIN || errno == EACCES ? DosError::kLockViolation : DosErrorFromErrno(errno, true);
    return false;
  }
}

bool FileHandle::Seek(long offset, int& error) {
  if (fd_ < 0) {
    error = DosError::kInvalidHandle;
    return false;
  }
  return io_->Seek(fd_, offset, error);
}

long FileHandle::Size() { return fd_ < 0 ? -1 : io_->Size(fd_); }

bool FileHandle::Truncate(long size, int& error) {
  if (fd_ < 0) {
    error = DosError::kInvalidHandle;
    return false;
  }
  return io_->Truncate(fd_, size, error);
}

bool FileHandle::Sync(int& error) {
  if (fd_ < 0) {
    error = DosError::kInvalidHandle;
    return false;
  }
  return io_->Sync(fd_, error);
}

bool FileHandle::Close(int& error) {
  if (fd_ < 0) return true;
  const int fd = fd_;
  // Cleared before the close, so that a failed one is not repeated by the destructor or a second
  // Close.
  fd_ = -1;
  return io_->Close(fd, error);
}

}  // namespace dudazir
