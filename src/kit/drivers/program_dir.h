// Where the running program lies: the directory the kit looks in for the
// door's own files.
#pragma once

#include <string_view>

#include <dudazir/short_string.h>

namespace dudazir {

// The running program's own directory in DOS form, ending in "\" (from the
// system's record of the running program, else from argv0); empty when
// neither tells.
ShortString FindProgramDir(const char* argv0);
// The directory of a program path in DOS form: its characters up to and
// including the last backslash, empty when it holds none.
ShortString ProgramDirOf(std::string_view programPath);

}  // namespace dudazir
