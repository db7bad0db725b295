// Daily_Budget: the upstream attempts of a UTC day over all sources, the operator's: every
// attempt counts, retries included; pictures leave the last part to the weather; the log says
// once a day when it runs low and when it is used up.
#pragma once

#include <cstdint>
#include <mutex>

// Pictures wait when the budget runs low, so that the weather keeps what is left.
enum class Upstream_Priority { Weather, Picture };

class Daily_Budget {
 public:
  explicit Daily_Budget(long per_day, bool log = true) : per_day_(per_day), log_(log) {}
  virtual ~Daily_Budget() = default;

  // Takes one attempt of the day (now: server clock, seconds since 1970); false when none is
  // left to this priority.
  virtual bool Take(Upstream_Priority priority, std::int64_t now);
  // Attempts left today.
  virtual long Left(std::int64_t now);
  long Per_Day() const { return per_day_; }

 protected:
  // The attempts of the day that this priority may reach (the pictures leave the reserve).
  long Limit(Upstream_Priority priority) const;
  // Says once a day that a call was refused, with the attempts left.
  void Refused(std::int64_t now, long left);

 private:
  void New_Day(std::int64_t now);  // under mutex_

  const long per_day_;
  const bool log_;
  std::mutex mutex_;
  std::int64_t day_ = -1;
  long used_ = 0;
  bool said_used_up_ = false, said_low_ = false;
};
