/*
 * Fills in the system's name and release numbers from uname; when that call fails, the name stays
 * empty and the numbers 0.
 */
#include "platform/system_name.h"

#include <sys/utsname.h>
#include <charconv>
#include <system_error>

namespace dudazir {

SystemName RunningSystem() {
  SystemName s;
  utsname u;
  if (::uname(&u) != 0) return s;
  s.name = u.sysname;
  ReadRelease(u.release, s);
  return s;
}

void ReadRelease(std::string_view release, SystemName& s) {
  const char* const end = release.data() + release.size();
  const auto major = std::from_chars(release.data(), end, s.major);
  // from_chars leaves its target alone on failure: "5.x" sets major to 5 and keeps minor.
  if (major.ec == std::errc() && major.ptr < end && *major.ptr == '.') std::from_chars(major.ptr + 1, end, s.minor);
}

}  // namespace dudazir
