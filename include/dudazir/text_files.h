// Text and ANSI screen files sent to the caller and shown locally.
#pragma once

#include <string_view>

namespace dudazir {

// Sends a whole file (each line's @-codes and colour codes expanded), with
// no paging. Of the places it is looked for the best that has it wins:
// `directory` joined with the name, the name as given, the door's own
// directory, the host's text directory (while the host files are loaded).
// Nothing is sent when none has it; every line ends in CR LF.
void ShowTextFile(std::string_view name, std::string_view directory);

}  // namespace dudazir
