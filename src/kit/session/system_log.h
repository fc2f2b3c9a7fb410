// Lines appended to the host's system log.
#pragma once

#include <string_view>

void WriteLog(std::string_view text);
