#include "platform/system_name.h"

#include <sys/utsname.h>
#include <cstdio>

namespace dudazir {

SystemName RunningSystem() {
  SystemName s;
  utsname u;
  if (::uname(&u) != 0) return s;
  s.name = u.sysname;
  std::sscanf(u.release, "%u.%u", &s.major, &s.minor);
  return s;
}

}  // namespace dudazir
