// The screen's start-up: the program's own directory.
#pragma once

#include <string_view>

#include <dudazir/short_string.h>

namespace dudazir {

// Finds the program's own directory (ProgramDir); called once at start,
// before KitInit.
void VideoInit(const char* argv0);
// The directory of a program path in DOS form: its characters up to and
// including the last backslash, empty when it holds none.
ShortString ProgramDirOf(std::string_view programPath);

}  // namespace dudazir
