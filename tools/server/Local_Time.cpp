// Local_Time: time zone offsets through ICU and proleptic Gregorian date arithmetic.
#include "Local_Time.h"

#include <unicode/timezone.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Finds a city's offset from UTC and converts between seconds since 1970 and calendar fields by
// integer arithmetic. Utc_Offset keeps the ICU zones it has made in a map shared by its callers,
// under a mutex held through both lookup and query. Civil splits seconds into whole days and time
// of day and undoes the day count of Days_Of; for local fields a caller adds the offset first.
std::mutex zones_mutex;
std::map<std::string, std::unique_ptr<icu::TimeZone>> zones;

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
std::int64_t Days_Of(int y, int m, int d) {
  // January and February count as months of the year before, which puts the leap day at the year's
  // end.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = static_cast<int>(y - era * 400);
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, era is 4 and doe 135080, so 584388 + 135080 - 719468 gives 0.
  return era * 146097 + doe - 719468;
}

}  // namespace

namespace Local_Time {

std::int64_t Utc_Offset(const std::string& zone, double longitude, std::int64_t utc) {
  if (!zone.empty()) {
    // ICU time zones are safe for concurrent const use once made; making them is guarded.
    std::lock_guard<std::mutex> lock(zones_mutex);
    auto it = zones.find(zone);
    if (it == zones.end()) {
      std::unique_ptr<icu::TimeZone> tz(
          icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
      icu::UnicodeString id;
      tz->getID(id);
      if (id == icu::UnicodeString("Etc/Unknown")) tz.reset();
      // An unknown name is kept as a null pointer, so ICU is asked about it once.
      it = zones.emplace(zone, std::move(tz)).first;
    }
    if (it->second) {
      int32_t raw = 0, dst = 0;
      UErrorCode status = U_ZERO_ERROR;
      it->second->getOffset(static_cast<UDate>(utc) * 1000.0, false, raw, dst, status);
      if (U_SUCCESS(status)) return (static_cast<std::int64_t>(raw) + dst) / 1000;
    }
  }
  return static_cast<std::int64_t>(std::lround(longitude / 15.0)) * 3600;
}

Civil_Time Civil(std::int64_t seconds) {
  // Rounds down before 1970 too: -1 becomes day -1 with 86399 seconds left.
  std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  std::int64_t rest = seconds - days * 86400;
  Civil_Time t;
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest % 3600 / 60);
  // 1970-01-01 was a Thursday (5).
  t.weekday = static_cast<int>(((days % 7) + 7 + 4) % 7) + 1;
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = static_cast<int>(z - era * 146097);
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  t.day = doy - (153 * mp + 2) / 5 + 1;
  t.month = mp < 10 ? mp + 3 : mp - 9;
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2));
  t.day_of_year = static_cast<int>(days - Days_Of(t.year, 1, 1));
  return t;
}

std::int64_t Days_From_Civil(int year, int month, int day) {
  return Days_Of(year, month, day) * 86400;
}

}  // namespace Local_Time
