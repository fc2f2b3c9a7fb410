#include "kit/session/system_log.h"

void WriteLog(std::string_view) {}
