// Weather_Model: synthetic but plausible weather, a pure function of place and time.
//
// A climate from latitude and season, a daily cycle by the sun, and weather systems made of
// smooth noise that drift with the prevailing winds and change over a day or two. The same
// place and moment always give the same weather.
#pragma once

#include <cstdint>
#include <string>

// The state of the air at one place and moment.
struct Air {
  double temp_c = 0;
  double dew_c = 0;
  double humidity = 0;     // relative humidity, %
  double cloud = 0;        // cloud cover 0-1
  double high_cloud = 0;   // share of thin high cloud 0-1
  double precip_mm_h = 0;  // precipitation rate, liquid equivalent
  double pressure_hpa = 1013;
  double wind_mph = 0;
  double wind_from_deg = 0;  // meteorological direction the wind comes from, 0 = north
  double visibility_mi = 10;
  bool thunder = false;
  bool convective = false;  // showery, broken-cloud precipitation
  bool dusty = false;       // dry, windy desert air (haze)
};

// What a picture index and description say about the sky.
struct Sky {
  int picture = 0;  // the server's picture number (the name list's index plus 1)
  std::string description;
  bool precipitation = false;
};

namespace Weather_Model {

Air Sample(double latitude, double longitude, std::int64_t utc);
// Only cloud, temperature and precipitation, the same as Sample gives, for pictures.
Air Cover(double latitude, double longitude, std::int64_t utc);
// Solar elevation in degrees (simple declination and hour-angle model).
double Sun_Elevation(double latitude, double longitude, std::int64_t utc);
bool Is_Night(double latitude, double longitude, std::int64_t utc);
// Picture and description of a state; precipitation is shown when the air holds it.
Sky Classify(const Air& air, bool night, bool morning);

double C_To_F(double c);
// Felt temperature in °F: wind chill when cold and windy, heat index when hot, else the air.
double Felt_F(double temp_f, double humidity, double wind_mph);
// Wind direction as a 16-point compass abbreviation, "CALM" without wind.
std::string Compass(double from_deg, double speed_mph);
// The UV index of a day.
int Uv_Index(double latitude, double longitude, std::int64_t local_noon_utc, double cloud);

// Picture numbers (the server counts the name list from 1).
namespace Picture {
constexpr int Cloudy = 1, Dense_Fog = 3, Early_Fog = 4, Hail = 6, Haze = 7, Heavy_Rain = 8,
              Heavy_Snow = 9, High_Clouds = 10, Ice_Fog = 12, Light_Fog = 13, Light_Snow = 14,
              Mostly_Cloudy = 15, Mostly_Sunny = 16, Night_Clear = 17, Night_High_Clouds = 18,
              Night_Mostly_Clear = 19, Night_Mostly_Cloudy = 20, Night_Partly_Cloudy = 21,
              Night_Sprinkles = 22, Night_Thunderstorms = 23, Partly_Cloudy = 24, Rain = 25,
              Scattered_Tstorms = 27, Showers = 29, Sleet = 30, Snow = 31, Snow_Rain_Mix = 32,
              Sprinkles = 33, Sunny = 34, Tstorms = 36;
bool Is_Precipitation(int picture);
bool Is_Night_Only(int picture);
bool Is_Day_Only(int picture);
}  // namespace Picture

}  // namespace Weather_Model
