// Every test leaves the descriptors as it found them: one left open is a leak
// of the kit or of the test, and later tests in the same process would find
// their descriptors at other numbers (a line handed to a child as 11, which
// dash cannot name).
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

namespace dudazir {

namespace {

std::set<int> OpenDescriptors() {
  std::set<int> fds;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return fds;
  while (const dirent* e = ::readdir(dir))
    if (e->d_name[0] != '.') fds.insert(std::atoi(e->d_name));
  fds.erase(::dirfd(dir));
  ::closedir(dir);
  return fds;
}

std::string WhatIs(int fd) {
  char buf[256] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  if (::readlink(link.c_str(), buf, sizeof buf - 1) < 0) return "?";
  return buf;
}

class DescriptorGuard : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { before_ = OpenDescriptors(); }
  void OnTestEnd(const ::testing::TestInfo&) override {
    for (const int fd : OpenDescriptors())
      if (!before_.count(fd)) {
        ADD_FAILURE() << "descriptor " << fd << " (" << WhatIs(fd) << ") left open by the test";
        ::close(fd);  // the next test finds the numbers as they were
      }
  }
  std::set<int> before_;
};

const bool kInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new DescriptorGuard);
  return true;
}();

}  // namespace

}  // namespace dudazir
