// Files a door shares with other nodes. Paths are DOS-style (either
// separator, X: through DUDAZIR_DRIVE_X, names matched in any case) or plain
// Linux paths.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dudazir {

// The whole file into `out`; 0, or the DOS error (2: no such file).
int ReadWholeFile(std::string_view dosPath, std::string& out);

// Replaces a file by a complete new one: written beside it, renamed over it
// once all of it is on disk. A reader finds the old contents or the new ones,
// never a part. 0 or the DOS error; on failure the old file is untouched.
int ReplaceFile(std::string_view dosPath, std::span<const std::uint8_t> bytes);
inline int ReplaceFile(std::string_view dosPath, std::string_view text) {
  return ReplaceFile(dosPath, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// An exclusive lock that every node's door takes on one lock file before it
// changes a file they share: while one node holds it, the others wait. It is
// an open-file-description lock on the whole lock file (fcntl F_OFD_SETLK),
// which other programs' fcntl locks on that file respect. The lock file is
// created when missing and never written. The lock goes with the object, or
// with the program.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock, waiting up to `hundredths` while another holds it (the
  // wait gives its time back). 0 when held, else the DOS error: 33 when
  // another still holds it, or why the lock file cannot be opened.
  int Acquire(std::string_view dosPath, std::int32_t hundredths);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace dudazir
