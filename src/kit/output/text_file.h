// Sends a text or ANSI screen file to the caller and the local screen.
#pragma once

#include <string_view>

#include "platform/platform.h"

// ShowTextFile is declared in the public header.
#include <dudazir/text_files.h>

namespace dudazir {

// Opens a text file for reading, retrying while it is held by someone else.
bool OpenTextRetry(std::string_view path, FileHandle& file);

}  // namespace dudazir
