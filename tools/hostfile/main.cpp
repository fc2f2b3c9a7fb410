// hostfile: writes the host's binary files from a readable description, and
// shows such a file in the same form.
//
//   hostfile make DESCRIPTION [DIR]   every file the description names, into DIR
//   hostfile dump [--all] FILE        the file's records as a description
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "host_text.h"

using namespace dudazir;

namespace {

// Returns 2, so a caller can tell a malformed command line from a failed read, parse or write,
// which gives 1.
int Usage() {
  std::cerr << "usage: hostfile make DESCRIPTION [DIR]   (DESCRIPTION - reads standard input)\n"
               "       hostfile dump [--all] FILE\n";
  return 2;
}

// Replaces out with the raw bytes. The path "-" takes standard input up to its end and always
// reports success; a named file is opened in binary so that no byte is translated.
bool ReadWhole(const std::string& path, std::string& out) {
  if (path == "-") {
    std::ostringstream ss;
    ss << std::cin.rdbuf();
    out = ss.str();
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

int Make(const std::string& description, const std::string& dir) {
  std::string text;
  if (!ReadWhole(description, text)) {
    std::cerr << "hostfile: cannot read " << description << "\n";
    return 1;
  }
  std::string error;
  const auto files = ParseDescription(text, error);
  if (!files) {
    std::cerr << "hostfile: " << description << ": " << error << "\n";
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  for (const DescribedFile& file : *files) {
    const std::filesystem::path path = std::filesystem::path(dir) / file.name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& rec : file.records)
      out.write(reinterpret_cast<const char*>(rec.data()), static_cast<std::streamsize>(rec.size()));
    out.close();
    if (!out) {
      std::cerr << "hostfile: cannot write " << path.string() << "\n";
      return 1;
    }
  }
  return 0;
}

int Dump(const std::string& path, bool all) {
  const std::string name = std::filesystem::path(path).filename().string();
  const FileFormat* format = FormatOf(name);
  if (!format) {
    std::cerr << "hostfile: " << path << ": not a host file this tool knows (by its name)\n";
    return 1;
  }
  std::string bytes;
  if (!ReadWhole(path, bytes)) {
    std::cerr << "hostfile: cannot read " << path << "\n";
    return 1;
  }
  if (bytes.size() % format->recordSize != 0 || (format->singleRecord && bytes.size() != format->recordSize)) {
    std::cerr << "hostfile: " << path << ": " << bytes.size() << " bytes is not "
              << (format->singleRecord ? "one" : "a whole number of") << " " << format->recordSize << "-byte record"
              << (format->singleRecord ? "" : "s") << "\n";
    return 1;
  }
  std::cout << DescribeFile(name, *format, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, all);
  return std::cout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  // argc counts the program name, so "make d.txt" gives 3 and writes to the current directory.
  if (command == "make" && (argc == 3 || argc == 4)) return Make(argv[2], argc == 4 ? argv[3] : ".");
  if (command == "dump" && argc == 3) return Dump(argv[2], false);
  if (command == "dump" && argc == 4 && std::string(argv[2]) == "--all") return Dump(argv[3], true);
  return Usage();
}
