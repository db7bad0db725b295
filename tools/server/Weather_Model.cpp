// Weather_Model: climate, daily cycle and drifting noise-made weather systems.
#include "Weather_Model.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Local_Time.h"

namespace {

// Computes weather from nothing but latitude, longitude and a UTC second, keeping no state between
// calls. Hashed lattice values become smooth noise, which Sample_Field layers and lets drift; Core
// adds a latitude climate and a sun-driven daily cycle to get cloud, temperature and
// precipitation. Sample starts from Core and derives humidity, wind and visibility, while Cover
// stops after Core, so the two agree on what they share. Classify turns a filled Air into a
// picture number and text. Changing a seed or a field constant changes the weather of all moments,
// past ones included.
constexpr double Pi = 3.14159265358979323846;

double Clamp(double v, double lo, double hi) {
  return std::min(hi, std::max(lo, v));
}
// Expects t in 0-1. The slope is zero at both ends, so neighbouring cells and time slabs join
// without a crease; 0.25 gives 0.156.
double Smooth(double t) {
  return t * t * (3 - 2 * t);
}

// Coordinates are mixed in one after the other, so (1, 2) and (2, 1) differ. Negative ones wrap to
// large unsigned values, which is well defined.
std::uint32_t Hash(std::int64_t x, std::int64_t y, std::int64_t z, std::uint32_t seed) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ seed;
  for (std::int64_t v : {x, y, z}) {
    h ^= static_cast<std::uint64_t>(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  return static_cast<std::uint32_t>(h >> 16);
}

// Lattice value in [-1, 1].
double Lattice(std::int64_t x, std::int64_t y, std::int64_t z, std::uint32_t seed) {
  // The divisor is half of the largest 32-bit value: hash 0 gives -1 and 4294967295 gives exactly
  // 1.
  return Hash(x, y, z, seed) / 2147483647.5 - 1.0;
}

// Smooth 2-D value noise on one time slab, periodic in x with the given period in cells.
double Noise2(double x, double y, std::int64_t slab, std::int64_t period, std::uint32_t seed) {
  // Floor, not truncation, so the fraction stays in 0-1 for negative x: -0.3 is cell -1 with
  // fraction 0.7.
  double fx = std::floor(x), fy = std::floor(y);
  // The remainder of a negative number is negative in C++, hence the second step: with period 26,
  // cell -1 becomes 25.
  auto wrap = [period](std::int64_t i) { return ((i % period) + period) % period; };
  std::int64_t ix = static_cast<std::int64_t>(fx), iy = static_cast<std::int64_t>(fy);
  double tx = Smooth(x - fx), ty = Smooth(y - fy);
  double a = Lattice(wrap(ix), iy, slab, seed), b = Lattice(wrap(ix + 1), iy, slab, seed);
  double c = Lattice(wrap(ix), iy + 1, slab, seed), d = Lattice(wrap(ix + 1), iy + 1, slab, seed);
  // Blends along x on rows iy and iy + 1, then between the two rows along y.
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// A field that drifts east or west with the latitude's prevailing wind and changes over time.
// Each time slab is advected from its own moment only, so the drift never shears the pattern
// beyond one slab's length, however far the clock runs.
struct Field {
  double cell_deg;  // size of a noise cell
  double slab_h;    // hours between independent patterns
  // Differs per field so that their patterns are unrelated; octave o adds 977 * o to it.
  std::uint32_t seed;
  int octaves;
};

// Degrees of longitude per hour, positive eastwards: about 0.55 at 45° (13 degrees a day) and
// about -0.25 at the equator.
double Drift_Deg_Per_Hour(double latitude) {
  double a = std::abs(latitude);
  return 0.55 * std::exp(-std::pow((a - 45) / 18, 2)) - 0.25 * std::exp(-std::pow(a / 12, 2));
}

// Blends the patterns of the two time slabs around the moment, octave by octave. With 30-hour
// slabs, hour 45 lies halfway between slab 1, drifted for 15 hours, and slab 2, drifted back by
// 15. The result stays in [-1, 1].
double Sample_Field(const Field& f, double latitude, double longitude, double hours) {
  double drift = Drift_Deg_Per_Hour(latitude);
  double s = hours / f.slab_h;
  double fs = std::floor(s);
  std::int64_t k = static_cast<std::int64_t>(fs);
  double ts = Smooth(s - fs);
  double total = 0, weight = 0, amp = 1, scale = 1;
  for (int o = 0; o < f.octaves; ++o) {
    double cell = f.cell_deg / scale;
    // Noise2 wraps on whole cells, so the count is rounded: 14-degree cells give 26, and the next
    // octave's 7-degree cells give 51.
    std::int64_t period = static_cast<std::int64_t>(std::lround(360.0 / cell));
    double v[2];
    for (int j = 0; j < 2; ++j) {
      double since = hours - (k + j) * f.slab_h;
      double x = (longitude + 180 - drift * since) / cell;
      double y = (latitude + 90) / cell;
      // The slab number is the third lattice coordinate. At a slab's end the blend rests on slab k
      // + 1 with no drift, which is just where the next slab begins, so the field has no jump in
      // time.
      v[j] = Noise2(x, y, k + j, period, f.seed + 977u * static_cast<std::uint32_t>(o));
    }
    total += amp * (v[0] + (v[1] - v[0]) * ts);
    weight += amp;
    amp *= 0.5;
    scale *= 2;
  }
  return total / weight;
}

const Field Systems{14.0, 30.0, 11u, 3};
const Field Showers{4.0, 6.0, 23u, 2};
const Field Warmth{22.0, 80.0, 37u, 2};
const Field High{9.0, 12.0, 53u, 2};

// Interpolating and averaging octaves pull the noise towards 0; the gain stretches it again. Field
// values beyond about ±0.59 saturate at ±1.
double Storminess(double latitude, double longitude, double hours) {
  return Clamp(1.7 * Sample_Field(Systems, latitude, longitude, hours), -1, 1);
}

// A band by latitude alone, in both hemispheres: 1 at 24°, 0.37 at 17° and 31°, almost 0 at the
// equator.
double Desert(double latitude) {
  return std::exp(-std::pow((std::abs(latitude) - 24) / 7, 2));
}

// At 55° a full storm gives about 994 hPa and its opposite about 1030; the storm term weakens
// towards the equator.
double Pressure(double latitude, double longitude, double hours) {
  double a = std::abs(latitude);
  double subtropical_high = 6 * std::exp(-std::pow((a - 32) / 9, 2));
  double strength = 8 + 10 * std::exp(-std::pow((a - 55) / 20, 2));
  return 1012 + subtropical_high - strength * Storminess(latitude, longitude, hours);
}

}  // namespace

namespace Weather_Model {

double C_To_F(double c) {
  return c * 9 / 5 + 32;
}

double Sun_Elevation(double latitude, double longitude, std::int64_t utc) {
  Civil_Time c = Local_Time::Civil(utc);
  // Lowest, -23.44°, at day 355 and highest half a year later.
  double decl = -23.44 * std::cos(2 * Pi * (c.day_of_year + 10) / 365.0);
  // The double remainder keeps the second of the day non-negative before 1970: -1 becomes 86399.
  // Hours outside 0-24 do no harm, since they only enter a cosine.
  double solar_hours = (utc % 86400 + 86400) % 86400 / 3600.0 + longitude / 15.0;
  double hour_angle = 15.0 * (solar_hours - 12.0) * Pi / 180;
  double phi = latitude * Pi / 180, d = decl * Pi / 180;
  double s = std::sin(phi) * std::sin(d) + std::cos(phi) * std::cos(d) * std::cos(hour_angle);
  // Rounding can push s just past 1, where asin would return NaN.
  return std::asin(Clamp(s, -1, 1)) * 180 / Pi;
}

bool Is_Night(double latitude, double longitude, std::int64_t utc) {
  return Sun_Elevation(latitude, longitude, utc) < -0.833;
}

namespace {

// Oceans temper the seasons on the western coasts, continents sharpen them inland: a few
// smooth regions move the annual mean (°C) and scale the seasonal swing.
void Regional_Climate(double latitude, double longitude, double& mean, double& swing) {
  struct Region {
    double lat, lon, radius, mean_change, swing_factor;
  };
  static constexpr Region regions[] = {
      {58, -5, 18, 6, 0.45},   // north-east Atlantic and western Europe
      {62, 110, 25, -6, 2.0},  // Siberia and the interior of Asia
      {52, -98, 20, -3, 1.6},  // interior of North America
      {50, -130, 10, 3, 0.5},  // north-east Pacific coast
  };
  for (const Region& r : regions) {
    // The remainder takes the short way round the globe: from 110 to -130 is 120 degrees, not
    // -240. The cosine shrinks longitude degrees to the length of latitude degrees.
    double dlon = std::remainder(longitude - r.lon, 360.0) * std::cos(latitude * Pi / 180);
    double d2 = (dlon * dlon + (latitude - r.lat) * (latitude - r.lat)) / (r.radius * r.radius);
    double w = std::exp(-d2);
    mean += r.mean_change * w;
    // Fades from no effect far away to the full factor at the centre: factor 2.0 at weight 0.5
    // multiplies the swing by 1.5.
    swing *= 1 + (r.swing_factor - 1) * w;
  }
}

// Intermediate values that Air does not hold but Sample needs, handed on so that they are not
// computed twice. thick is negative when the cloud is too thin for rain.
struct Core_State {
  double storm = 0, shower = 0, desert = 0, daily = 0, thick = 0;
};

// Cloud, temperature and precipitation: all that pictures need, and the start of a full sample.
Core_State Core(double latitude, double longitude, std::int64_t utc, Air& air) {
  const double hours = utc / 3600.0;
  const double a = std::abs(latitude);
  Core_State k;

  // Weather systems: storminess drives cloud, rain and low pressure.
  k.storm = Storminess(latitude, longitude, hours);
  k.shower = Sample_Field(Showers, latitude, longitude, hours);
  k.desert = Desert(latitude);
  double itcz = std::exp(-std::pow((latitude - 5) / 9, 2));
  // With the noise at zero this gives about 0.45 at 50° but only 0.05 at 24°N, where the desert
  // term cuts it. The temperature and precipitation below both depend on it.
  air.cloud = Clamp(0.45 + 0.6 * k.storm + 0.3 * k.shower - 0.4 * k.desert + 0.15 * itcz, 0, 1);
  air.high_cloud = Clamp(0.5 + Sample_Field(High, latitude, longitude, hours), 0, 1);

  // Climate: annual mean by latitude, seasonal swing (smaller over the southern oceans) and a
  // daily cycle damped by cloud.
  Civil_Time c = Local_Time::Civil(utc);
  // 27 °C at the equator, 8.25 at 50° and -33.75 at the poles, before the regions change it.
  double mean = 27 - 0.0075 * a * a;
  double swing = (1 + 0.2 * a) * (latitude < 0 ? 0.6 : 1.0);
  Regional_Climate(latitude, longitude, mean, swing);
  // The warmest day, half a year apart between the hemispheres.
  double peak_day = latitude >= 0 ? 200 : 17;
  double season = std::cos(2 * Pi * (c.day_of_year - peak_day) / 365.25);
  double solar_hours =
      std::fmod((utc % 86400 + 86400) % 86400 / 3600.0 + longitude / 15.0 + 48, 24.0);
  k.daily = std::cos(2 * Pi * (solar_hours - 15) / 24);
  // The daily swing follows the strength of the noon sun: small in a polar winter.
  double decl = -23.44 * std::cos(2 * Pi * (c.day_of_year + 10) / 365.0);
  // Sine of the sun's height at solar noon, 0 when it stays below the horizon: at 80°N in
  // midwinter the height would be -13°. The daily swing then keeps 30% of its size.
  double noon = std::max(0.0, std::sin((90 - std::abs(latitude - decl)) * Pi / 180));
  double daily_swing = (4.5 + 3 * k.desert) * (1 - 0.6 * air.cloud) * (0.3 + 0.7 * noon);
  double anomaly = 5 * Sample_Field(Warmth, latitude, longitude, hours);
  air.temp_c = mean + swing * season + daily_swing * k.daily + anomaly;

  // Precipitation where the cloud is thick; showers where it is broken and warm.
  double moisture = Clamp(0.4 + air.temp_c / 30, 0.25, 1.4) * (1 - 0.7 * k.desert);
  // 0 at cloud 0.78 and 1 at full cover. Storm 0.75 without shower, away from desert and equator,
  // gives cloud 0.90 and thick 0.55; at 18 °C moisture is 1, so the rate is 0.55 * 5.25, about 2.9
  // mm/h.
  k.thick = (air.cloud - 0.78) / 0.22;
  if (k.thick > 0) {
    air.precip_mm_h =
        k.thick * (1.5 + 5 * std::max(0.0, k.storm) + 3 * std::max(0.0, k.shower)) * moisture;
    air.convective = k.shower > 0.15 && k.storm < 0.5;
    air.thunder = air.temp_c > 17 && air.precip_mm_h > 2.0 && k.shower > 0.2;
  }
  // Traces count as dry, so that later tests for a rate above 0 mean real precipitation.
  if (air.precip_mm_h < 0.05) {
    air.precip_mm_h = 0;
    air.thunder = false;
  }
  return k;
}

}  // namespace

// Humidity, wind, pressure and visibility keep their defaults. With visibility at 10 and dusty
// false, Classify cannot give fog, mist or haze for this result.
Air Cover(double latitude, double longitude, std::int64_t utc) {
  Air air;
  Core(latitude, longitude, utc, air);
  return air;
}

// The order matters: humidity needs Core's cloud and rain, and visibility needs both humidity and
// wind. Pressure is evaluated five times for the wind, which makes this dearer than Cover.
Air Sample(double latitude, double longitude, std::int64_t utc) {
  const double hours = utc / 3600.0;
  const double a = std::abs(latitude);
  Air air;
  Core_State k = Core(latitude, longitude, utc, air);
  const double shower = k.shower, desert = k.desert, daily = k.daily, thick = k.thick;

  // Humidity: dry deserts, moist under cloud, lowest in the afternoon; saturated in rain.
  air.humidity = 72 - 38 * desert + 20 * (air.cloud - 0.5) - 12 * daily + 8 * shower;
  if (air.precip_mm_h > 0) air.humidity = std::max(air.humidity, 86 + 10 * std::min(1.0, thick));
  // The lower bound also keeps the logarithm below finite.
  air.humidity = Clamp(air.humidity, 10, 100);
  // Magnus formula for the dew point: 20 °C at 50% gives about 9.3 °C. The min below keeps
  // rounding from lifting it above the air temperature.
  double g = std::log(air.humidity / 100) + 17.62 * air.temp_c / (243.12 + air.temp_c);
  air.dew_c = std::min(air.temp_c, 243.12 * g / (17.62 - g));

  // Pressure and wind: the wind blows along the isobars (low pressure on the left in the
  // northern hemisphere), turned a little towards the low; trade winds near the equator.
  air.pressure_hpa = Pressure(latitude, longitude, hours);
  // Degrees of longitude shrink towards the poles; the floor, reached near 78°, keeps the division
  // from blowing up.
  double coslat = std::max(0.2, std::cos(latitude * Pi / 180));
  double dpdx =
      (Pressure(latitude, longitude + 1, hours) - Pressure(latitude, longitude - 1, hours)) /
      (2 * coslat);
  double dpdy =
      (Pressure(latitude + 1, longitude, hours) - Pressure(latitude - 1, longitude, hours)) / 2;
  double sign = latitude >= 0 ? 1 : -1;
  // With low pressure to the north in the northern hemisphere, dpdy is negative and the air goes
  // east; sign mirrors this in the south.
  double u = -dpdy * sign, v = dpdx * sign;  // towards where the air goes
  double turn = 20 * Pi / 180 * sign;
  double ut = u * std::cos(turn) - v * std::sin(turn), vt = u * std::sin(turn) + v * std::cos(turn);
  // 1 at the equator, where the pressure wind vanishes and a steady westward flow with a part
  // towards the equator replaces it; 0.37 at 15°.
  double trade = std::exp(-std::pow(a / 15, 2));
  ut = ut * (1 - trade) - 2.5 * trade;
  vt = vt * (1 - trade) - 1.2 * sign * trade;
  double gradient = std::hypot(ut, vt);
  air.wind_mph = Clamp(1 + 3.2 * gradient + 3 * std::max(0.0, daily) + 3 * std::abs(shower), 0, 70);
  if (air.thunder) air.wind_mph = std::max(air.wind_mph, 18.0);
  // Negating both components turns "towards" into "from": air going east gives 270, west.
  air.wind_from_deg = std::fmod(std::atan2(-ut, -vt) * 180 / Pi + 360, 360);

  // Visibility: rain and snow, mist and fog in still saturated air, dust in desert winds.
  double vis = 10;
  // The bands fit the limits in Classify: fog comes out at 0.2-0.8 miles, below its 1.0, and mist
  // at 2-4, below its 5.0. At 2 mm/h, rain leaves about 4.1 miles and snow 1.0.
  if (air.precip_mm_h > 0)
    vis = air.temp_c <= 1 ? 4.0 / (1 + 1.5 * air.precip_mm_h) : 9.0 / (1 + 0.6 * air.precip_mm_h);
  else if (air.humidity >= 97 && air.wind_mph < 7)
    vis = 0.2 + 0.6 * (1 - std::abs(shower));
  else if (air.humidity >= 92)
    vis = 2 + 2 * std::abs(shower);
  air.dusty = air.precip_mm_h == 0 && desert > 0.5 && air.humidity < 30 && air.wind_mph > 14;
  if (air.dusty) vis = std::min(vis, 4.0);
  air.visibility_mi = Clamp(vis, 0.1, 10);
  return air;
}

// The first match wins: precipitation, then fog, mist, haze and last the cloud cover. Temperature
// is tested before thunder, so snow and sleet take precedence.
Sky Classify(const Air& air, bool night, bool morning) {
  using namespace Picture;
  Sky s;
  double p = air.precip_mm_h;
  if (p > 0) {
    s.precipitation = true;
    if (air.temp_c <= 0.0) {
      if (p < 0.5)
        s = {Light_Snow, "Light Snow", true};
      else if (p < 2.5)
        s = {Snow, "Snow", true};
      else
        s = {Heavy_Snow, "Heavy Snow", true};
    } else if (air.temp_c <= 2.0) {
      s = p < 1.0 ? Sky{Sleet, "Sleet", true} : Sky{Snow_Rain_Mix, "Rain and Snow", true};
    } else if (air.thunder) {
      if (night)
        s = {Night_Thunderstorms, "Thunderstorms", true};
      else
        s = air.convective ? Sky{Scattered_Tstorms, "Scattered Thunderstorms", true}
                           : Sky{Tstorms, "Thunderstorms", true};
    } else if (p < 0.3) {
      s = night ? Sky{Night_Sprinkles, "Drizzle", true} : Sky{Sprinkles, "Drizzle", true};
    } else if (air.convective && p < 3) {
      // Convective rain of 3 mm/h or more falls through to Heavy Rain.
      s = {Showers, "Showers", true};
    } else if (p < 3) {
      s = {Rain, "Rain", true};
    } else {
      s = {Heavy_Rain, "Heavy Rain", true};
    }
    return s;
  }
  if (air.visibility_mi < 1.0) {
    if (air.temp_c < -2) return {Ice_Fog, "Freezing Fog", false};
    if (morning && !night && air.visibility_mi >= 0.5) return {Early_Fog, "Morning Fog", false};
    return {Dense_Fog, "Fog", false};
  }
  // Dusty air has at most 4 miles of visibility, so without this exclusion haze would be reported
  // as mist.
  if (air.visibility_mi < 5.0 && !air.dusty) return {Light_Fog, "Mist", false};
  if (air.dusty) return {Haze, "Haze", false};
  double c = air.cloud;
  if (c < 0.15) return night ? Sky{Night_Clear, "Clear", false} : Sky{Sunny, "Sunny", false};
  if (c < 0.35)
    return night ? Sky{Night_Mostly_Clear, "Mostly Clear", false}
                 : Sky{Mostly_Sunny, "Mostly Sunny", false};
  if (c < 0.6) {
    // High cloud matters only in this middle band of cover, 0.35 to 0.6.
    if (air.high_cloud > 0.75)
      return night ? Sky{Night_High_Clouds, "High Clouds", false}
                   : Sky{High_Clouds, "High Clouds", false};
    return night ? Sky{Night_Partly_Cloudy, "Partly Cloudy", false}
                 : Sky{Partly_Cloudy, "Partly Cloudy", false};
  }
  if (c < 0.85)
    return night ? Sky{Night_Mostly_Cloudy, "Mostly Cloudy", false}
                 : Sky{Mostly_Cloudy, "Mostly Cloudy", false};
  return {Cloudy, "Cloudy", false};
}

double Felt_F(double temp_f, double humidity, double wind_mph) {
  if (temp_f <= 50 && wind_mph > 3) {
    double w = std::pow(wind_mph, 0.16);
    // 30 °F with 10 mph feels like about 21. The min keeps the formula from reporting more than
    // the air temperature.
    return std::min(temp_f, 35.74 + 0.6215 * temp_f - 35.75 * w + 0.4275 * temp_f * w);
  }
  if (temp_f >= 80) {
    // Heat index regression: 90 °F at 70% gives about 106. In dry air it can fall below the air
    // temperature, hence the max.
    double t = temp_f, r = humidity;
    double hi = -42.379 + 2.04901523 * t + 10.14333127 * r - 0.22475541 * t * r -
                0.00683783 * t * t - 0.05481717 * r * r + 0.00122874 * t * t * r +
                0.00085282 * t * r * r - 0.00000199 * t * t * r * r;
    return std::max(temp_f, hi);
  }
  return temp_f;
}

std::string Compass(double from_deg, double speed_mph) {
  static const std::array<const char*, 16> points = {"N",  "NNE", "NE", "ENE", "E",  "ESE",
                                                     "SE", "SSE", "S",  "SSW", "SW", "WSW",
                                                     "W",  "WNW", "NW", "NNW"};
  if (speed_mph < 0.5) return "CALM";
  // 350° rounds to sector 16, which the remainder folds back to N. from_deg must not be negative,
  // as Sample ensures, because the remainder would keep the sign.
  int i = static_cast<int>(std::lround(from_deg / 22.5)) % 16;
  return points[static_cast<std::size_t>(i)];
}

int Uv_Index(double latitude, double longitude, std::int64_t local_noon_utc, double cloud) {
  double el = Sun_Elevation(latitude, longitude, local_noon_utc);
  // A high sun at 30° in a clear sky gives 2.2, rounded to 2; full cloud leaves 35%. The test for
  // 0 also keeps a negative sine out of the fractional power, which would be NaN.
  double uv = el <= 0 ? 0 : 12.5 * std::pow(std::sin(el * Pi / 180), 2.5) * (1 - 0.65 * cloud);
  return static_cast<int>(std::lround(uv));
}

namespace Picture {

bool Is_Precipitation(int p) {
  switch (p) {
    case Hail:
    case Heavy_Rain:
    case Heavy_Snow:
    case Light_Snow:
    case Night_Sprinkles:
    case Night_Thunderstorms:
    case Rain:
    case Scattered_Tstorms:
    case Showers:
    case Sleet:
    case Snow:
    case Snow_Rain_Mix:
    case Sprinkles:
    case Tstorms:
      return true;
    default:
      return false;
  }
}

bool Is_Night_Only(int p) {
  // Relies on the night pictures holding the unbroken range 17-23; a renumbering must keep that or
  // change this test.
  return p >= Night_Clear && p <= Night_Thunderstorms;
}

// Pictures in neither this set nor the night range, such as Rain and Cloudy, serve at both times.
bool Is_Day_Only(int p) {
  switch (p) {
    case Sunny:
    case Mostly_Sunny:
    case Partly_Cloudy:
    case High_Clouds:
    case Mostly_Cloudy:
    case Sprinkles:
    case Tstorms:
    case Scattered_Tstorms:
    case Early_Fog:
      return true;
    default:
      return false;
  }
}

}  // namespace Picture

}  // namespace Weather_Model
