// Lines appended to the host's system log.
#pragma once

#include <string_view>

void WriteLog(std::string_view text);
// The same as soon as the configuration is read, before the rest of the host
// files are loaded (a file the start-up could not make is logged too).
void WriteLogOnceConfigured(std::string_view text);
