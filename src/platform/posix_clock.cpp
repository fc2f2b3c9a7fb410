#include "platform/posix_clock.h"

#include <poll.h>
#include <sys/time.h>
#include <ctime>

namespace dudazir {

DateTime PosixClock::Now() {
  timespec ts;
  // The coarse clock, read without a hardware access: hundredths are all
  // the kit counts in, and it is a few milliseconds fine.
  if (clock_gettime(CLOCK_REALTIME_COARSE, &ts) != 0) clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec != second_) {
    tm local;
    localtime_r(&ts.tv_sec, &local);
    local_.year = local.tm_year + 1900;
    local_.month = local.tm_mon + 1;
    local_.day = local.tm_mday;
    local_.hour = local.tm_hour;
    local_.minute = local.tm_min;
    local_.second = local.tm_sec;
    second_ = ts.tv_sec;
  }
  DateTime d = local_;
  d.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return d;
}

void PosixClock::Wait(int maxMs, const WaitSet& set) {
  constexpr std::size_t kMax = 2 + 32;  // the line, the terminal, the console socket and its connections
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
