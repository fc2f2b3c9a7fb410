// Small file helpers over the host's file system.
#pragma once

#include <cstdint>
#include <string_view>

// Deletes a file after making it writable; 0 when deleted, else the DOS
// error (2 when there is no such file). Nothing is reported.
std::uint16_t DeleteFile(std::string_view name);
