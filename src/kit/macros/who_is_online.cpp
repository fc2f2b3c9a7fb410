#include "kit/macros/who_is_online.h"

ShortString ExpandWhoIsOnline(std::string_view text) { return ShortString(text); }
