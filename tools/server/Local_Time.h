// Local_Time: a city's clock (UTC offset from its time zone) and civil-date helpers.
#pragma once

#include <cstdint>
#include <string>

struct Civil_Time {
  int year = 1970;
  int month = 1;        // 1-12
  int day = 1;          // 1-31
  int hour = 0;         // 0-23
  int minute = 0;       // 0-59
  int weekday = 5;      // 1 = Sunday ... 7 = Saturday
  int day_of_year = 0;  // 0-365
};

namespace Local_Time {

// Offset of the zone's clock from UTC at the moment, in seconds. An unknown or empty zone falls
// back to the solar offset of the longitude in whole hours.
std::int64_t Utc_Offset(const std::string& zone, double longitude, std::int64_t utc);

// The civil fields of seconds since 1970 taken as a UTC clock.
Civil_Time Civil(std::int64_t seconds);

// Seconds since 1970 of 00:00 of a civil date, taken as a UTC clock.
std::int64_t Days_From_Civil(int year, int month, int day);

}  // namespace Local_Time
