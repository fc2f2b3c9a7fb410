// The "@USERONk...@" codes: who is on the other nodes.
#pragma once

#include <string_view>

#include "util/short_string.h"

ShortString ExpandWhoIsOnline(std::string_view text);
