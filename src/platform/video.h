// The direct cell writes and the cursor of the local screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

void VideoInit(const char* argv0);
void SetCursor(int column, int row);
void GetCursor(std::uint8_t& column, std::uint8_t& row);
void PutText(int column, int row, std::string_view text);
void PutColourText(int column, int row, int foreground, int background, std::string_view text);
void MoveBytes(const void* source, void* destination, std::size_t count);
