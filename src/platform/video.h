// The direct cell writes and the cursor of the local screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/short_string.h"

// Finds the program's own directory (ProgramDir) and fixes the screen's
// place; called once at start, before KitInit.
void VideoInit(const char* argv0);
// The directory of a program path in DOS form: its characters up to and
// including the last backslash, empty when it holds none.
ShortString ProgramDirOf(std::string_view programPath);
void SetCursor(int column, int row);
void GetCursor(std::uint8_t& column, std::uint8_t& row);
void PutText(int column, int row, std::string_view text);
void PutColourText(int column, int row, int foreground, int background, std::string_view text);
void MoveBytes(const void* source, void* destination, std::size_t count);
