// Text and ANSI screen files sent to the caller and shown locally.
#pragma once

#include <string_view>

namespace dudazir {

// Sends a whole file (each line's @-codes and colour codes expanded), with
// no paging. Of the places it is looked for the best that has it wins:
// `directory` joined with the name (an empty directory is the root), the
// name as given, the door's own directory, the host's text directory (while
// the host files are loaded). A line ending in CR LF or in a lone LF is sent
// with CR LF; a lone CR (an animation drawing over its line) stays a lone CR.
// False, with nothing sent, when none has the file or it cannot be opened:
// the sysop is told so (standard error of a node with no sysop terminal, and
// the host's log), once while the same file goes on missing.
bool ShowTextFile(std::string_view name, std::string_view directory);

}  // namespace dudazir
