// Daily_Budget: counted in the server's process, from zero at each UTC midnight.
#include "Daily_Budget.h"

#include <algorithm>
#include <cstdio>

#include "Gateway_Limits.h"

// Counts upstream calls against a daily allowance, with the count, the day and the logged flags
// under one mutex. Take first lets New_Day clear them if the UTC day has changed, then compares
// the count with the priority's limit, which is lower for pictures by a reserved share. A refused
// call goes to Refused, which logs each of its two cases at most once a day. Take leaves its
// locked block before that, because Refused locks the same mutex.
long Daily_Budget::Limit(Upstream_Priority priority) const {
  return priority == Upstream_Priority::Picture
             ? per_day_ - per_day_ / Gateway_Limits::Weather_Reserve_Divisor
             : per_day_;
}

void Daily_Budget::New_Day(std::int64_t now) {
  std::int64_t day = now / 86400;
  if (day == day_) return;
  day_ = day;
  used_ = 0;
  said_used_up_ = said_low_ = false;
}

bool Daily_Budget::Take(Upstream_Priority priority, std::int64_t now) {
  long left = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    New_Day(now);
    if (used_ < Limit(priority)) {
      ++used_;
      return true;
    }
    left = per_day_ - used_;
  }
  Refused(now, left);
  return false;
}

void Daily_Budget::Refused(std::int64_t now, long left) {
  std::lock_guard<std::mutex> lock(mutex_);
  New_Day(now);
  bool& said = left <= 0 ? said_used_up_ : said_low_;
  if (!said && log_) {
    if (left <= 0)
      std::fprintf(stderr,
                   "cirrodyne-server: upstream budget of %ld calls used up for today (UTC); "
                   "until tomorrow only the cache answers\n",
                   per_day_);
    else
      std::fprintf(stderr,
                   "cirrodyne-server: upstream budget low (%ld of %ld calls left today): "
                   "the rest is kept for the weather, new pictures wait for tomorrow\n",
                   left, per_day_);
  }
  said = true;
}

long Daily_Budget::Left(std::int64_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Left changes nothing: a day New_Day has not yet recorded counts as untouched.
  if (now / 86400 != day_) return per_day_;
  return std::max(0L, per_day_ - used_);
}
