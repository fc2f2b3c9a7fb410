#include "platform/platform.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/dos_path.h"

namespace {
Platform installed;
}

void InstallPlatform(const Platform& platform) { installed = platform; }
Platform& Plat() { return installed; }

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

long FileHandle::Read(void* buf, std::size_t count, int& error) {
  for (;;) {
    const ssize_t n = ::read(fd_, buf, count);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    error = DosErrorFromErrno(errno, /*writing=*/false);
    return -1;
  }
}

bool FileHandle::Write(const void* buf, std::size_t count, int& error) {
  const char* p = static_cast<const char*>(buf);
  while (count > 0) {
    const ssize_t n = ::write(fd_, p, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = DosErrorFromErrno(errno, /*writing=*/true);
      return false;
    }
    if (n == 0) {
      error = DosError::kDiskWriteError;
      return false;
    }
    p += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool FileHandle::TryLock(int& error) {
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
  if (::lseek(fd_, offset, SEEK_SET) < 0) {
    error = DosErrorFromErrno(errno, false);
    return false;
  }
  return true;
}

long FileHandle::Size() {
  const off_t here = ::lseek(fd_, 0, SEEK_CUR);
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  ::lseek(fd_, here, SEEK_SET);
  return static_cast<long>(end);
}

bool FileHandle::Close(int& error) {
  if (fd_ < 0) return true;
  const int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0 && errno != EINTR) {
    error = DosErrorFromErrno(errno, true);
    return false;
  }
  return true;
}
