#include "viewer/viewer.h"

void ApplyLineStyles() {}
void ShowNewsLine(ShortString, std::int32_t) {}
