#include "kit/console/status_line.h"

void DrawStatusLine(int) {}
