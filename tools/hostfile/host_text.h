// The readable text form of the host's binary files: sections named after
// the file, one "field = value" line per field, a repeated section for each
// further record.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <dudazir/host_records.h>

namespace dudazir {

struct FileFormat {
  const char* name;  // the file name in upper case
  std::size_t recordSize;
  std::vector<FieldDef> fields;
  bool singleRecord;  // the file holds exactly one record
};

// The format of a file name (its last path component), without regard to case.
const FileFormat* FormatOf(std::string_view fileName);

// A file the description names: the name as written and its records.
struct DescribedFile {
  std::string name;
  const FileFormat* format = nullptr;
  std::vector<std::vector<std::uint8_t>> records;
};

// Reads a description. On a fault returns nothing and sets `error` to a
// message that names the line.
std::optional<std::vector<DescribedFile>> ParseDescription(std::string_view text, std::string& error);

// The text of a file's records. Fields with their zero value are left out
// unless `all` is set.
std::string DescribeFile(std::string_view name, const FileFormat& format, std::span<const std::uint8_t> bytes,
                         bool all);

// A string value as the text form writes it, and back.
std::string EscapeText(std::string_view bytes);
std::string UnescapeText(std::string_view text);

}  // namespace dudazir
