/*
 * Turns DOS-style names into places on the host and reads fixed-size records. System file names
 * are built from RA as text, without touching the disk, while directory comparison resolves both
 * paths against the real file system. Reads return 0 or a DOS error number, which HostFileProblem
 * can word for the sysop.
 */
#include "kit/drivers/host_paths.h"

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/platform.h"
#include "util/string_helpers.h"

namespace dudazir {

int ReadExactly(FileHandle& file, std::span<std::uint8_t> out) {
  int error = 0;
  const long n = file.ReadFull(out.data(), out.size(), error);
  if (n < 0) return error;
  // With 60 bytes left of a 100-byte record, n is 60 and no read error is reported, so the
  // shortfall gets a code of its own.
  if (static_cast<std::size_t>(n) < out.size()) return DosError::kDiskReadError;  // a short record
  return 0;
}

int ReadRecordAt(std::string_view dosPath, std::uint32_t index, std::span<std::uint8_t> out) {
  int error = 0;
  FileHandle file = Plat().files->Open(dosPath, OpenMode::kRead, error);
  if (!file.IsOpen()) return error;
  // Record 3 of 128 bytes starts at byte 384. The operands are widened before multiplying, not
  // after.
  const long offset = static_cast<long>(index) * static_cast<long>(out.size());
  if (!file.Seek(offset, error)) return error;
  error = ReadExactly(file, out);
  // A failing close is kept apart so that it cannot replace the result of the read.
  int closeError = 0;
  file.Close(closeError);
  return error;
}

namespace {

std::string SystemDirectoryText() {
  // One backslash before a name, however many RA ends in.
  std::string dir = Plat().env->Get("RA").value_or("");
  while (!dir.empty() && dir.back() == '\\') dir.pop_back();
  return dir + '\\';
}

}  // namespace

ShortString SystemDirectory() { return ShortString(SystemDirectoryText()); }

ShortString SystemFile(std::string_view name) {
  // The length is tested on the full string, before it becomes a ShortString.
  const std::string path = SystemDirectoryText() + std::string(name);
  if (path.size() > ShortString::kMax) return {};
  return ShortString(path);
}

bool NamesAHostFile(std::string_view dosPath) {
  // The colon counts as a separator too, so C:CONFIG.RA is recognised without a backslash.
  const std::size_t cut = dosPath.find_last_of("\\/:");
  const ShortString name = UpperCase(cut == std::string_view::npos ? dosPath : dosPath.substr(cut + 1));
  static constexpr std::string_view kNames[] = {
      "CONFIG.RA",   "LIMITS.RA",   "EXITINFO.BBS", "MOXRUN.CFG", "USERON.BBS",
      "FILES.RA",    "FILES.RDX",   "FGROUP.RDX",   "FGROUPS.RA", "MESSAGES.RDX",
      "MESSAGES.RA", "MGROUPS.RDX", "MGROUPS.RA",   "DOOR32.SYS", "DOOR.SYS",
  };
  for (std::string_view host : kNames)
    if (name == host) return true;
  if (name.StartsWith("USERDOES.")) return true;  // a node's activity file
  return name.StartsWith("DORINFO") && name.view().ends_with(".DEF");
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
  // Symbolic links in the part of the path that exists are followed, so two routes to one
  // directory give the same text; the tail need not exist.
  std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(host, ec), ec);
  if (ec) return {};
  std::string out = full.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool SameParentDirectory(std::string_view a, std::string_view b) {
  const std::string dirA = HostParentDirectory(a);
  // An unresolvable path gives an empty string, and without this test two of them would count as
  // the same directory.
  return !dirA.empty() && dirA == HostParentDirectory(b);
}

std::string HostFileProblem(std::string_view dosPath, int dosError) {
  const ResolvedPath resolved = ResolveDosPath(dosPath);
  std::string path = resolved.host.empty() ? std::string(dosPath) : resolved.host;
  if (!path.starts_with('/')) path = Plat().files->CurrentDir() + "/" + path;
  switch (dosError) {
    case DosError::kFileNotFound:
      return path + ": not found";
    case DosError::kPathNotFound:
      return path + ": its directory (or the drive's DUDAZIR_DRIVE_ setting) not found";
    case DosError::kAccessDenied:
      return path + ": access denied";
    case DosError::kDiskReadError:
      return path + ": shorter than one record";
    default:
      return path + ": DOS error " + std::to_string(dosError);
  }
}

}  // namespace dudazir
