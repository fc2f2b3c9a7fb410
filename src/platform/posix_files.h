// The host's file system through the DOS path resolver.
#pragma once

#include "platform/platform.h"

class PosixFiles : public Files {
 public:
  FileHandle Open(std::string_view dosPath, OpenMode mode, int& error) override;
  int Remove(std::string_view dosPath) override;
  bool Exists(std::string_view dosPath) override;
  std::vector<DirEntry> List(std::string_view dosPattern) override;
  std::string CurrentDir() override;
  int ChangeDir(const std::string& hostDir) override;
  bool FreeSpace(char drive, std::int64_t& bytes) override;
};
