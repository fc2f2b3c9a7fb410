// The host's file system through the DOS path resolver.
#pragma once

#include "platform/platform.h"

namespace dudazir {

class PosixFiles : public Files {
 public:
  // The name of the file CreateBeside makes for a host path.
  static std::string BesideName(const std::string& hostPath);

  FileHandle Open(std::string_view dosPath, OpenMode mode, int& error) override;
  int Remove(std::string_view dosPath) override;
  int Rename(std::string_view fromDosPath, std::string_view toDosPath) override;
  FileHandle CreateBeside(std::string_view dosPath, std::string& name, int& error) override;
  bool Exists(std::string_view dosPath) override;
  std::vector<DirEntry> List(std::string_view dosPattern) override;
  std::string CurrentDir() override;
  int ChangeDir(const std::string& hostDir) override;
  bool FreeSpace(char drive, std::int64_t& bytes) override;
};

}  // namespace dudazir
