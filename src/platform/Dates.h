// Dates and calendars through ICU: formatters with an explicit locale, a pattern and a time zone,
// text to date and back, Gregorian calendar components and the device's offset from UTC.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The calendar fields of one moment in one time zone (Gregorian calendar).
struct DateComponents {
  int year = 1970;
  int month = 1;  // 1 = January
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 5;  // 1 = Sunday … 7 = Saturday
  bool operator==(const DateComponents&) const = default;
};

// Formats and reads dates with one Unicode date pattern ("e", "YYYY", "EEE", "a", "Z", text between
// apostrophes literal), one locale and one time zone. Dates are seconds since 1970 (UTC).
// The locale is always named: ICU's own default is en_US_POSIX when LANG is unset, which is not
// what a person expects. Locale names may be "en_US", "en", "ru" or "pt-PT".
class DateFormatter {
 public:
  // An empty zone means the device's time zone as it is when the formatter is made.
  DateFormatter(std::string_view pattern, const std::string& locale, const std::string& zone = {});
  ~DateFormatter();
  DateFormatter(const DateFormatter&) = delete;
  DateFormatter& operator=(const DateFormatter&) = delete;

  std::string format(double date) const;
  // The moment the whole text names; nothing when it cannot be read or when text is left over.
  // A wall-clock time that the zone skips (the hour a summer-time change jumps over) reads as the
  // moment just after the change rather than being refused.
  std::optional<double> parse(std::string_view text) const;

  const std::string& zone() const { return zone_; }

 private:
  struct Impl;
  std::string zone_;
  std::unique_ptr<Impl> impl_;
};

class Dates {
 public:
  // The locale of formatters that must not follow the interface language (answers of servers).
  static constexpr const char* Fixed_Locale = "en_US";

  // The device's time zone: config().tz when ICU knows it, else the system's zone.
  static std::string deviceTimeZone();
  // Whether ICU knows the zone id ("Europe/Moscow", "UTC").
  static bool isKnownZone(const std::string& zone);

  // Seconds the clock of the zone (empty = the device's) is ahead of UTC at that moment,
  // summer time included.
  static int utcOffset(double date, const std::string& zone = {});
  static int deviceUtcOffset(double date) { return utcOffset(date, {}); }

  // One-off formatting and reading; formatters are kept per pattern, locale and zone, so calling
  // these repeatedly costs little.
  static std::string format(double date, std::string_view pattern, const std::string& locale,
                            const std::string& zone = {});
  static std::optional<double> parse(std::string_view text, std::string_view pattern,
                                     const std::string& locale, const std::string& zone = {});

  // Gregorian components of the moment in the zone (empty = the device's), weekday 1 = Sunday.
  static DateComponents components(double date, const std::string& zone = {});
  // The moment of the components' wall-clock time in the zone; the weekday is ignored and fields
  // beyond their range carry over (month 13 is January of the next year). Nothing when the
  // result cannot be computed.
  static std::optional<double> date(const DateComponents& c, const std::string& zone = {});
};

}  // namespace platform
