// The DOS error numbers the kit reports: file operations answer with them,
// and "Runtime error N" lines and host logs keep their meaning.
#pragma once

namespace dudazir {

namespace DosError {
inline constexpr int kNone = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kNotEnoughMemory = 8;
inline constexpr int kInvalidAccess = 12;
inline constexpr int kNotSameDevice = 17;
inline constexpr int kSharingViolation = 32;
inline constexpr int kLockViolation = 33;
// The run-time errors of a failed read and write (a short record, a full disk).
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;
// The run-time error of an allocation that failed.
inline constexpr int kHeapOverflow = 203;

// A few words for a sysop: what the number means.
inline const char* Text(int error) {
  switch (error) {
    case kFileNotFound:
      return "file not found";
    case kPathNotFound:
      return "path not found";
    case kTooManyOpenFiles:
      return "too many open files";
    case kAccessDenied:
      return "access denied";
    case kInvalidHandle:
      return "invalid handle";
    case kNotEnoughMemory:
      return "not enough memory";
    case kSharingViolation:
      return "held by another program";
    case kLockViolation:
      return "locked by another program";
    case kDiskReadError:
      return "read error";
    case kDiskWriteError:
      return "disk full or write error";
    default:
      return "error";
  }
}
}  // namespace DosError

}  // namespace dudazir
