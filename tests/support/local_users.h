// Users of this machine made for a test (useradd) and removed after it
// (userdel), and programs run as them: the other local users a door's files
// and sockets must be safe from.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace dudazir {

namespace e2e {

struct LocalUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

// Makes `count` system users with no home and no login; empty `why` when
// they were made, else the reason they could not be (not root, no useradd).
class LocalUsers {
 public:
  LocalUsers(int count, std::string& why) {
    if (::geteuid() != 0) {
      why = "making users needs root";
      return;
    }
    if (::access("/usr/sbin/useradd", X_OK) != 0) {
      why = "no /usr/sbin/useradd here";
      return;
    }
    for (int i = 0; i < count; ++i) {
      const std::string name = "dzt" + std::to_string(::getpid() % 100000) + "u" + std::to_string(i);
      Run("/usr/sbin/userdel " + name + " >/dev/null 2>&1");  // left by a killed run
      const std::string cmd = "/usr/sbin/useradd --system --no-create-home --user-group --shell /usr/sbin/nologin " +
                              name + " >/dev/null 2>&1";
      const passwd* pw = Run(cmd) == 0 ? ::getpwnam(name.c_str()) : nullptr;
      if (!pw) {
        why = "useradd could not make a user here";
        return;
      }
      users_.push_back({name, pw->pw_uid, pw->pw_gid});
    }
  }
  ~LocalUsers() {
    for (const LocalUser& u : users_) Run("/usr/sbin/userdel " + u.name + " >/dev/null 2>&1");
  }
  LocalUsers(const LocalUsers&) = delete;
  LocalUsers& operator=(const LocalUsers&) = delete;

  const LocalUser& operator[](std::size_t i) const { return users_.at(i); }
  bool Made() const { return !users_.empty(); }

 private:
  static int Run(const std::string& command) { return std::system(command.c_str()); }
  std::vector<LocalUser> users_;
};

// In a child process after fork: becomes the user for good. With
// keepFilesystemRoot the real and saved ids stay root so that the file
// system id may too: the process reaches any path, and what it makes and
// connects carries the user's id. False when the change failed.
inline bool BecomeUser(const LocalUser& u, bool keepFilesystemRoot = false) {
  if (::setgroups(0, nullptr) != 0) return false;
  if (keepFilesystemRoot) {
    if (::setresgid(0, u.gid, 0) != 0 || ::setresuid(0, u.uid, 0) != 0) return false;
    ::setfsuid(0);
    ::setfsgid(0);
    return true;
  }
  return ::setresgid(u.gid, u.gid, u.gid) == 0 && ::setresuid(u.uid, u.uid, u.uid) == 0;
}

// Runs `argv` as the user (setpriv), for DoorOptions: the program and its arguments.
inline std::vector<std::string> AsUser(const LocalUser& u, std::vector<std::string> argv) {
  std::vector<std::string> out = {"/usr/bin/setpriv", "--reuid=" + std::to_string(u.uid),
                                  "--regid=" + std::to_string(u.gid), "--clear-groups", "--"};
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

}  // namespace e2e

}  // namespace dudazir
