#include "kit/console/chat.h"

void Chat() {}
