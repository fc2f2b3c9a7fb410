#include "kit/session/host_io.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/console/cell_model.h"
#include "kit/output/colour_codes.h"
#include "kit/session/host_state.h"
#include "kit/session/session_end.h"
#include "kit/session/session_state.h"
#include "kit/session/sysop_notice.h"
#include "platform/dos_path.h"

int ReadExactly(FileHandle& file, std::span<std::uint8_t> out) {
  std::size_t got = 0;
  while (got < out.size()) {
    int error = 0;
    const long n = file.Read(out.data() + got, out.size() - got, error);
    if (n < 0) return error;
    if (n == 0) return DosError::kDiskReadError;  // a short record
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

int ReadRecordAt(std::string_view dosPath, std::uint32_t index, std::span<std::uint8_t> out) {
  int error = 0;
  FileHandle file = Plat().files->Open(dosPath, OpenMode::kRead, error);
  if (!file.IsOpen()) return error;
  const long offset = static_cast<long>(index) * static_cast<long>(out.size());
  if (!file.Seek(offset, error)) return error;
  error = ReadExactly(file, out);
  int closeError = 0;
  file.Close(closeError);
  return error;
}

FileHandle OpenRetrying(std::string_view dosPath, OpenMode mode, int attempts, int& error) {
  FileHandle file;
  for (int i = 0; i < attempts; ++i) {
    error = 0;
    file = Plat().files->Open(dosPath, mode, error);
    if (file.IsOpen() || !IsTransientDosError(error)) break;
  }
  return file;
}

namespace {

// Writes everything to fd; 0 or the DOS error.
int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno, true);
    }
    if (n == 0) return DosErrorFromErrno(ENOSPC, true);
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int RewriteInPlace(const std::string& host, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(host.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno, true);
  int error = WriteAll(fd, bytes);
  if (::close(fd) != 0 && !error) error = DosErrorFromErrno(errno, true);
  return error;
}

}  // namespace

int ReplaceFile(std::string_view dosPath, std::span<const std::uint8_t> bytes) {
  const ResolvedPath target = ResolveDosPath(dosPath);
  if (target.error) return target.error;
  const std::filesystem::path path(target.host);
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  std::string tempName = ".";
  tempName += path.filename().string();
  tempName += ".XXXXXX";
  std::string temp = (dir / tempName).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    // A directory the door may not add to can still hold a file it may
    // rewrite: better rewritten in place than not written at all.
    if (errno == EACCES || errno == EPERM) return RewriteInPlace(target.host, bytes);
    return DosErrorFromErrno(errno, true);
  }

  // The new file takes the old one's permissions, or the usual ones of a new file.
  struct stat old;
  mode_t mode;
  if (::stat(target.host.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  int error = WriteAll(fd, bytes);
  if (!error && ::fchmod(fd, mode) != 0) error = DosErrorFromErrno(errno, true);
  if (!error && ::fsync(fd) != 0) error = DosErrorFromErrno(errno, true);
  if (::close(fd) != 0 && !error) error = DosErrorFromErrno(errno, true);
  if (!error && ::rename(temp.c_str(), target.host.c_str()) != 0) error = DosErrorFromErrno(errno, true);
  if (error) ::unlink(temp.c_str());
  return error;
}

std::string HostParentDirectory(std::string_view dosPath) {
  const std::size_t cut = dosPath.find_last_of("\\/:");
  std::string_view dirPart = cut == std::string_view::npos ? std::string_view() : dosPath.substr(0, cut + 1);
  std::string host;
  if (dirPart.empty()) {
    host = ".";
  } else {
    const ResolvedPath dir = ResolveDosPath(dirPart);
    if (dir.error) return {};
    host = dir.host;
  }
  std::error_code ec;
  std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(host, ec), ec);
  if (ec) return {};
  std::string out = full.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool SameParentDirectory(std::string_view a, std::string_view b) {
  const std::string dirA = HostParentDirectory(a);
  return !dirA.empty() && dirA == HostParentDirectory(b);
}

std::string HostFileProblem(std::string_view dosPath, int dosError) {
  const ResolvedPath resolved = ResolveDosPath(dosPath);
  std::string path = resolved.host.empty() ? std::string(dosPath) : resolved.host;
  if (!path.starts_with('/')) path = Plat().files->CurrentDir() + "/" + path;
  switch (dosError) {
    case DosError::kFileNotFound: return path + ": not found";
    case DosError::kPathNotFound: return path + ": its directory (or the drive's DUDAZIR_DRIVE_ setting) not found";
    case DosError::kAccessDenied: return path + ": access denied";
    case DosError::kDiskReadError: return path + ": shorter than one record";
    default: return path + ": DOS error " + std::to_string(dosError);
  }
}

void HaltForHostFile(std::string_view title, std::string_view why) {
  LocalScreen.LocalAttr = 15;
  LocalScreen.ClrScr();
  Session.LocalMode = true;  // nothing more goes to the caller
  DrawTitleBar(2, 0, title, static_cast<char>(196));
  std::string told(title);
  if (!why.empty()) told += " (" + std::string(why) + ")";
  TellSysop(told);
  LogForSysop(told);
  Host.Record.Clear();
  Host.Config.Clear();
  Host.HostFilesLoaded = false;
  KitExit(0);
}
