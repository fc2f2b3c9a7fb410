#include "kit/console/program_runner.h"

void RunProgram(std::string_view) {}
ShortString TranslateCommand(std::string_view command, TranslateFor) { return ShortString(command); }
