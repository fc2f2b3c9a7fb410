// A clock that moves only when told to, or by the time a wait would take.
#pragma once

#include <poll.h>

#include <functional>

#include "platform/platform.h"

namespace dudazir {

class FakeClock : public Clock {
 public:
  DateTime Now() override { return FromMs(ms_); }
  void Wait(int maxMs, const WaitSet& set) override {
    ++waits;
    // The console server's descriptors are real ones: the wait tells which
    // are ready, without waiting for them.
    for (WaitFd& w : set.sysop) {
      pollfd p{w.fd, static_cast<short>(w.forWrite ? POLLOUT : POLLIN), 0};
      w.ready = w.fd >= 0 && ::poll(&p, 1, 0) > 0;
    }
    if (onWait) onWait(maxMs, set);
    Advance(maxMs > 0 ? maxMs : 1);
  }

  void Advance(long long ms) { ms_ += ms; }
  // Sets the time of day (and keeps the date).
  void Set(int hour, int minute, int second, int hundredths = 0) {
    ms_ = dayBase_ + ((hour * 60LL + minute) * 60 + second) * 1000 + hundredths * 10LL;
  }
  void SetDate(int year, int month, int day) {
    year_ = year;
    month_ = month;
    day_ = day;
  }
  long long ElapsedMs() const { return ms_; }

  int waits = 0;
  std::function<void(int maxMs, const WaitSet& set)> onWait;  // called as each wait begins

 private:
  DateTime FromMs(long long ms) const {
    DateTime d;
    const long long dayMs = 86400000LL;
    const long long days = ms / dayMs;
    const long long t = ms % dayMs;
    d.year = year_;
    d.month = month_;
    d.day = day_ + static_cast<int>(days);
    d.hour = static_cast<int>(t / 3600000);
    d.minute = static_cast<int>(t / 60000 % 60);
    d.second = static_cast<int>(t / 1000 % 60);
    d.hundredths = static_cast<int>(t / 10 % 100);
    return d;
  }
  long long ms_ = 12LL * 3600 * 1000;  // noon
  long long dayBase_ = 0;
  int year_ = 2026, month_ = 12, day_ = 21;
};

}  // namespace dudazir
