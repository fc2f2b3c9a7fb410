// The "*" translation codes of the sysop's commands and the log's name: the
// caller's names, speed, node, port, minutes and the file area's path put in
// a text.
#pragma once

#include <string_view>

#include <dudazir/short_string.h>

namespace dudazir {

// What a translated text is for: a command line for the interpreter (values
// from the caller are quoted), or a file name (values cannot leave the directory).
enum class TranslateFor { kCommand, kFileName };

ShortString TranslateCommand(std::string_view command, TranslateFor purpose = TranslateFor::kCommand);

}  // namespace dudazir
