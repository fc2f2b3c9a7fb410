#include "kit/output/text_file.h"

void ShowTextFile(std::string_view, std::string_view) {}
bool OpenTextRetry(std::string_view, FileHandle&) { return false; }
