// Dates and calendars through ICU.
#include "platform/Dates.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include "platform/Config.h"
#include "platform/Log.h"

namespace platform {

namespace {

icu::Locale localeNamed(const std::string& name) {
  icu::Locale locale;
  if (name.find('-') != std::string::npos) {
    UErrorCode status = U_ZERO_ERROR;
    locale = icu::Locale::forLanguageTag(name, status);
    if (U_FAILURE(status)) locale.setToBogus();
  } else {
    locale = icu::Locale(name.c_str());
  }
  if (name.empty() || locale.isBogus()) {
    log("Dates: unknown locale \"" + name + "\", using " + Dates::Fixed_Locale);
    locale = icu::Locale(Dates::Fixed_Locale);
  }
  return locale;
}

std::string hostZone() {
  static const std::string zone = [] {
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    std::string out;
    if (tz) tz->getID(id).toUTF8String(out);
    if (out.empty() || out == "Etc/Unknown") out = "UTC";
    return out;
  }();
  return zone;
}

std::string resolveZone(const std::string& zone) {
  return zone.empty() ? Dates::deviceTimeZone() : zone;
}

std::unique_ptr<icu::TimeZone> makeZone(const std::string& id) {
  return std::unique_ptr<icu::TimeZone>(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
}

// Whether the pattern has a field that names a zone or an offset (outside quoted text): such a
// text fixes its own moment, so it is read in one step.
bool namesZone(std::string_view pattern) {
  bool quoted = false;
  for (char c : pattern) {
    if (c == '\'') {
      quoted = !quoted;
    } else if (!quoted && std::string_view("zZOvVXx").find(c) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

std::unique_ptr<icu::SimpleDateFormat> makeFormat(std::string_view pattern,
                                                  const icu::Locale& locale,
                                                  const std::string& zone) {
  UErrorCode status = U_ZERO_ERROR;
  auto fmt = std::make_unique<icu::SimpleDateFormat>(
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), pattern.size())), locale,
      status);
  if (U_FAILURE(status)) {
    log("Dates: pattern \"" + std::string(pattern) + "\" refused: " + u_errorName(status));
    return nullptr;
  }
  // Always the Gregorian calendar, whatever calendar the locale would pick, with the locale's
  // week rules (which "YYYY" and "e" depend on).
  status = U_ZERO_ERROR;
  auto* calendar = new icu::GregorianCalendar(makeZone(zone).release(), locale, status);
  if (U_FAILURE(status)) {
    delete calendar;
    return nullptr;
  }
  fmt->adoptCalendar(calendar);
  fmt->setLenient(false);
  return fmt;
}

constexpr double Millis = 1000.0;

// Whether a parse consumed the whole text. ICU reports an empty text as read without an error but
// without a moment either, so reading nothing counts as failing.
bool readWhole(const icu::UnicodeString& text, const icu::ParsePosition& pos) {
  return pos.getErrorIndex() < 0 && pos.getIndex() > 0 && pos.getIndex() == text.length();
}

}  // namespace

struct DateFormatter::Impl {
  bool pattern_names_zone = false;
  std::unique_ptr<icu::SimpleDateFormat> in_zone;
  // The same pattern read as if the zone were UTC, so that a wall-clock time is checked field by
  // field before it is placed in the real zone.
  std::unique_ptr<icu::SimpleDateFormat> wall_clock;
  // The calendars that read the wall-clock fields back and place them in the zone, made once.
  std::unique_ptr<icu::GregorianCalendar> utc, local;
};

DateFormatter::DateFormatter(std::string_view pattern, const std::string& locale,
                             const std::string& zone)
    : zone_(resolveZone(zone)), impl_(std::make_unique<Impl>()) {
  icu::Locale loc = localeNamed(locale);
  impl_->pattern_names_zone = namesZone(pattern);
  impl_->in_zone = makeFormat(pattern, loc, zone_);
  if (!impl_->pattern_names_zone) {
    impl_->wall_clock = makeFormat(pattern, loc, "UTC");
    UErrorCode status = U_ZERO_ERROR;
    impl_->utc = std::make_unique<icu::GregorianCalendar>(makeZone("UTC").release(),
                                                          icu::Locale(Dates::Fixed_Locale), status);
    impl_->local = std::make_unique<icu::GregorianCalendar>(
        makeZone(zone_).release(), icu::Locale(Dates::Fixed_Locale), status);
    if (U_FAILURE(status)) impl_->utc.reset();
  }
}

DateFormatter::~DateFormatter() = default;

std::string DateFormatter::format(double date) const {
  if (!impl_->in_zone || !std::isfinite(date)) return {};
  icu::UnicodeString text;
  impl_->in_zone->format(date * Millis, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::optional<double> DateFormatter::parse(std::string_view text) const {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
  if (impl_->pattern_names_zone) {
    if (!impl_->in_zone) return std::nullopt;
    icu::ParsePosition pos(0);
    UDate d = impl_->in_zone->parse(u, pos);
    if (!readWhole(u, pos)) return std::nullopt;
    return d / Millis;
  }
  if (!impl_->wall_clock) return std::nullopt;
  icu::ParsePosition pos(0);
  UDate wall = impl_->wall_clock->parse(u, pos);
  if (!readWhole(u, pos)) return std::nullopt;

  // Read the wall-clock fields back in UTC, then set them in the real zone with a lenient
  // calendar, which moves a skipped time past the change.
  if (!impl_->utc) return std::nullopt;
  icu::GregorianCalendar& utc = *impl_->utc;
  icu::GregorianCalendar& local = *impl_->local;
  UErrorCode status = U_ZERO_ERROR;
  utc.setTime(wall, status);
  local.clear();
  for (UCalendarDateFields f : {UCAL_EXTENDED_YEAR, UCAL_MONTH, UCAL_DATE, UCAL_HOUR_OF_DAY,
                                UCAL_MINUTE, UCAL_SECOND, UCAL_MILLISECOND})
    local.set(f, utc.get(f, status));
  UDate d = local.getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return d / Millis;
}

std::string Dates::deviceTimeZone() {
  const std::string& wanted = config().tz;
  if (!wanted.empty()) {
    // Asked for every date read or written: the zone is looked up once per name.
    thread_local std::string checked;
    thread_local bool known = false;
    if (checked != wanted) {
      known = isKnownZone(wanted);
      checked = wanted;
    }
    if (known) return wanted;
    static std::string warned;
    if (warned != wanted) {
      warned = wanted;
      log("Dates: unknown time zone \"" + wanted + "\", using the system's");
    }
  }
  return hostZone();
}

bool Dates::isKnownZone(const std::string& zone) {
  if (zone.empty()) return false;
  auto tz = makeZone(zone);
  icu::UnicodeString id;
  return tz && tz->getID(id) != icu::UnicodeString(u"Etc/Unknown");
}

int Dates::utcOffset(double date, const std::string& zone) {
  if (!std::isfinite(date)) return 0;
  auto tz = makeZone(resolveZone(zone));
  int32_t raw = 0;
  int32_t dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  tz->getOffset(date * Millis, false, raw, dst, status);
  if (U_FAILURE(status)) return 0;
  return (raw + dst) / 1000;
}

namespace {

// Formatters are costly to make; a screen formats the same few patterns over and over.
DateFormatter& cachedFormatter(std::string_view pattern, const std::string& locale,
                               const std::string& zone) {
  thread_local std::map<std::tuple<std::string, std::string, std::string>,
                        std::unique_ptr<DateFormatter>>
      cache;
  std::string resolved = resolveZone(zone);
  auto key = std::make_tuple(std::string(pattern), locale, resolved);
  auto it = cache.find(key);
  if (it == cache.end()) {
    if (cache.size() >= 64) cache.clear();
    it = cache.emplace(key, std::make_unique<DateFormatter>(pattern, locale, resolved)).first;
  }
  return *it->second;
}

}  // namespace

std::string Dates::format(double date, std::string_view pattern, const std::string& locale,
                          const std::string& zone) {
  return cachedFormatter(pattern, locale, zone).format(date);
}

std::optional<double> Dates::parse(std::string_view text, std::string_view pattern,
                                   const std::string& locale, const std::string& zone) {
  return cachedFormatter(pattern, locale, zone).parse(text);
}

namespace {

// A Gregorian calendar in `zone`, kept: making one (and its zone) costs far more than using it.
icu::GregorianCalendar* cachedCalendar(const std::string& zone) {
  thread_local std::map<std::string, std::unique_ptr<icu::GregorianCalendar>> cache;
  auto it = cache.find(zone);
  if (it == cache.end()) {
    if (cache.size() >= 16) cache.clear();
    UErrorCode status = U_ZERO_ERROR;
    auto cal = std::make_unique<icu::GregorianCalendar>(makeZone(zone).release(),
                                                        icu::Locale(Dates::Fixed_Locale), status);
    if (U_FAILURE(status)) return nullptr;
    it = cache.emplace(zone, std::move(cal)).first;
  }
  return it->second.get();
}

}  // namespace

DateComponents Dates::components(double date, const std::string& zone) {
  DateComponents c;
  if (!std::isfinite(date)) return c;
  icu::GregorianCalendar* kept = cachedCalendar(resolveZone(zone));
  if (!kept) return c;
  icu::GregorianCalendar& cal = *kept;
  UErrorCode status = U_ZERO_ERROR;
  cal.setTime(date * Millis, status);
  c.year = cal.get(UCAL_EXTENDED_YEAR, status);
  c.month = cal.get(UCAL_MONTH, status) + 1;
  c.day = cal.get(UCAL_DATE, status);
  c.hour = cal.get(UCAL_HOUR_OF_DAY, status);
  c.minute = cal.get(UCAL_MINUTE, status);
  c.second = cal.get(UCAL_SECOND, status);
  c.weekday = cal.get(UCAL_DAY_OF_WEEK, status);
  if (U_FAILURE(status)) return DateComponents{};
  return c;
}

std::optional<double> Dates::date(const DateComponents& c, const std::string& zone) {
  icu::GregorianCalendar* kept = cachedCalendar(resolveZone(zone));
  if (!kept) return std::nullopt;
  icu::GregorianCalendar& cal = *kept;
  UErrorCode status = U_ZERO_ERROR;
  cal.clear();
  cal.set(UCAL_EXTENDED_YEAR, c.year);
  cal.set(UCAL_MONTH, c.month - 1);
  cal.set(UCAL_DATE, c.day);
  cal.set(UCAL_HOUR_OF_DAY, c.hour);
  cal.set(UCAL_MINUTE, c.minute);
  cal.set(UCAL_SECOND, c.second);
  UDate d = cal.getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return d / Millis;
}

}  // namespace platform
