// Daily_Budget: counted in the server's process, from zero at each UTC midnight.
#include "Daily_Budget.h"

#include <algorithm>
#include <cstdio>

#include "Gateway_Limits.h"

bool Daily_Budget::Take(Upstream_Priority priority, std::int64_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::int64_t day = now / 86400;
  if (day != day_) {
    day_ = day;
    used_ = 0;
    said_used_up_ = said_low_ = false;
  }
  long left = per_day_ - used_;
  long reserve = priority == Upstream_Priority::Picture
                     ? per_day_ / Gateway_Limits::Weather_Reserve_Divisor
                     : 0;
  if (left > reserve) {
    ++used_;
    return true;
  }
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
  return false;
}

long Daily_Budget::Left(std::int64_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (now / 86400 != day_) return per_day_;
  return std::max(0L, per_day_ - used_);
}
