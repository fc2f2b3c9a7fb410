#include "platform/posix_clock.h"

#include <poll.h>
#include <sys/time.h>
#include <ctime>

namespace dudazir {

DateTime PosixClock::Now() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local;
  localtime_r(&ts.tv_sec, &local);
  DateTime d;
  d.year = local.tm_year + 1900;
  d.month = local.tm_mon + 1;
  d.day = local.tm_mday;
  d.hour = local.tm_hour;
  d.minute = local.tm_min;
  d.second = local.tm_sec;
  d.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return d;
}

void PosixClock::Wait(int maxMs, const WaitSet& set) {
  constexpr std::size_t kMax = 2 + 16;
  pollfd fds[kMax];
  nfds_t n = 0;
  if (set.lineFd >= 0) fds[n++] = pollfd{set.lineFd, static_cast<short>(set.lineWritable ? POLLOUT : POLLIN), 0};
  if (set.consoleFd >= 0) fds[n++] = pollfd{set.consoleFd, POLLIN, 0};
  const nfds_t first = n;
  for (WaitFd& w : set.sysop) {
    w.ready = false;
    if (w.fd >= 0 && n < kMax) fds[n++] = pollfd{w.fd, static_cast<short>(w.forWrite ? POLLOUT : POLLIN), 0};
  }
  if (::poll(fds, n, maxMs < 0 ? 0 : maxMs) <= 0) return;
  // The same walk as above, so that each entry meets its own descriptor.
  nfds_t at = first;
  for (WaitFd& w : set.sysop)
    if (w.fd >= 0 && at < n) w.ready = fds[at++].revents != 0;
}

}  // namespace dudazir
