// Child programs started from the sysop's keys, and the "*" translation codes.
#pragma once

#include <string_view>

#include <dudazir/short_string.h>

namespace dudazir {

// What a translated text is for: a command line for the interpreter (values
// from the caller are quoted), or a file name (values cannot leave the directory).
enum class TranslateFor { kCommand, kFileName };

void RunProgram(std::string_view command);
ShortString TranslateCommand(std::string_view command, TranslateFor purpose = TranslateFor::kCommand);

}  // namespace dudazir
