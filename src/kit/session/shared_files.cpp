// Files a door shares with other nodes: read whole, and a lock every node
// takes before it changes one.
#include <dudazir/files.h>

#include "kit/drivers/waits.h"
#include "kit/input/time_keeping.h"
#include "platform/dos_error.h"
#include "platform/platform.h"

namespace dudazir {

int ReadWholeFile(std::string_view dosPath, std::string& out) {
  out.clear();
  int error = 0;
  FileHandle file = Plat().files->Open(dosPath, OpenMode::kRead, error);
  if (!file.IsOpen()) return error;
  char buf[8192];
  for (;;) {
    const long n = file.Read(buf, sizeof buf, error);
    if (n < 0) {
      out.clear();
      return error;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  file.Close(error);
  return 0;
}

int ReplaceFile(std::string_view dosPath, std::span<const std::uint8_t> bytes) {
  return Plat().files->Replace(dosPath, bytes);
}

namespace {
constexpr std::int32_t kHundredthsPerDay = 24 * 60 * 60 * 100;
}  // namespace

int FileLock::Acquire(std::string_view dosPath, std::int32_t hundredths) {
  Release();
  int error = 0;
  // Open for writing, as a write lock needs; made when missing (at worst
  // another node's just-made empty file is made again). Nothing is written.
  FileHandle file = Plat().files->Open(dosPath, OpenMode::kReadWrite, error);
  if (!file.IsOpen() && error == DosError::kFileNotFound) file = Plat().files->Open(dosPath, OpenMode::kCreate, error);
  if (!file.IsOpen()) return error;
  const std::int32_t start = ClockHundredths();
  for (;;) {
    if (file.TryLock(error)) {
      fd_ = file.Release();
      return 0;
    }
    if (error != DosError::kLockViolation) return error;
    const std::int32_t waited = (ClockHundredths() - start + kHundredthsPerDay) % kHundredthsPerDay;
    if (waited >= hundredths) return DosError::kLockViolation;
    PauseBriefly();
  }
}

void FileLock::Release() {
  if (fd_ < 0) return;
  FileHandle file(fd_);  // closing the descriptor lets the lock go
  fd_ = -1;
  int error = 0;
  file.Close(error);
}

}  // namespace dudazir
