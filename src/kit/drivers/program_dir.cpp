#include "kit/drivers/program_dir.h"

#include <unistd.h>
#include <climits>

#include <string>

namespace dudazir {

ShortString FindProgramDir(const char* argv0) {
  // The running program's full path, then everything after its last separator removed.
  std::string path;
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0)
    path.assign(buf, static_cast<std::size_t>(n));
  else if (argv0)
    path = argv0;
  // In DOS form, so that the kit's AddBackslash and the path resolver take it as it is.
  for (char& c : path)
    if (c == '/') c = '\\';
  return ProgramDirOf(path);
}

ShortString ProgramDirOf(std::string_view programPath) {
  const std::size_t cut = programPath.find_last_of('\\');
  if (cut == std::string_view::npos) return {};
  return ShortString(programPath.substr(0, cut + 1));
}

}  // namespace dudazir
