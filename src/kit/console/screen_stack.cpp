#include "kit/console/screen_stack.h"

void PushScreen() {}
void PopScreen() {}
void SnapScreen() {}
void UnsnapScreen() {}
ShortString LineEdit(int, int, int, std::string_view initial, char) { return ShortString(initial); }
