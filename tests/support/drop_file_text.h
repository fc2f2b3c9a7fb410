// Drop files as hosts write them, for tests: numbered lines of text.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace dudazir {

using LineChanges = std::map<int, std::string>;  // 1-based line number to its text

// The base lines with some changed (past the end too), then cut or padded
// with empty lines to `count`, each ended by `end`.
inline std::string ComposeDropFile(std::vector<std::string> lines, const LineChanges& changes, std::size_t count,
                                   const char* end = "\r\n") {
  for (const auto& [n, v] : changes) {
    if (static_cast<std::size_t>(n) > lines.size()) lines.resize(static_cast<std::size_t>(n));
    lines[static_cast<std::size_t>(n - 1)] = v;
  }
  lines.resize(count);
  std::string out;
  for (const auto& l : lines) out += l + end;
  return out;
}

}  // namespace dudazir
