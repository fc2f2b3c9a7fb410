#include "util/file_helpers.h"

#include <sys/stat.h>

#include "platform/dos_path.h"
#include "platform/platform.h"

std::uint16_t DeleteFile(std::string_view name) {
  const ResolvedPath path = ResolveDosPath(name);
  if (path.error) return static_cast<std::uint16_t>(path.error);
  // A read-only file is made writable first, as a DOS attribute reset would.
  struct stat st;
  if (::lstat(path.host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
    ::chmod(path.host.c_str(), (st.st_mode & 07777) | S_IWUSR);
  return static_cast<std::uint16_t>(Plat().files->Remove(name));
}
