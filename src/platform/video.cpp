#include "platform/video.h"

#include <climits>
#include <cstring>
#include <unistd.h>

#include "kit/console/cell_model.h"
#include "platform/platform_state.h"

void VideoInit(const char* argv0) {
  Sys.ScreenSeg = 0xB800;
  Sys.ActivePage = 0;
  Sys.PageOffset = 0;
  // The running program's full path, then everything after its last separator removed.
  std::string path;
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) path.assign(buf, static_cast<std::size_t>(n));
  else if (argv0) path = argv0;
  // In DOS form, so that the kit's AddBackslash and the path resolver take it as it is.
  for (char& c : path)
    if (c == '/') c = '\\';
  Sys.ProgramDir = ProgramDirOf(path);
}

ShortString ProgramDirOf(std::string_view programPath) {
  const std::size_t cut = programPath.find_last_of('\\');
  if (cut == std::string_view::npos) return {};
  return ShortString(programPath.substr(0, cut + 1));
}

void SetCursor(int column, int row) { LocalScreen.SetCursor(column, row); }

void GetCursor(std::uint8_t& column, std::uint8_t& row) {
  column = static_cast<std::uint8_t>(LocalScreen.CursorCol());
  row = static_cast<std::uint8_t>(LocalScreen.CursorRow());
}

void PutText(int column, int row, std::string_view text) { LocalScreen.PutText(column, row, text); }

void PutColourText(int column, int row, int foreground, int background, std::string_view text) {
  LocalScreen.PutColourText(column, row, foreground, background, text);
}

void MoveBytes(const void* source, void* destination, std::size_t count) { std::memmove(destination, source, count); }
