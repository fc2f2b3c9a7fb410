#include "viewer/viewer.h"

void LoadPrompts(std::string_view) {}
void PagePrompt() {}
