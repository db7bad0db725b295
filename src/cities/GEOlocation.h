// The current-location lookup: asks the device for its position and the server for the nearest
// city, and offers to add it.
#pragma once

#include <string>

class GEOlocation {
 public:
  // Creates the six empty city strings.
  GEOlocation& Init_Geo();
  // Starts a position lookup; the lookup itself comes with the city search.
  void startUpdates();

  std::string city_name;
  std::string city_state;
  std::string city_country;
  std::string city_code;
  std::string city_latitude;
  std::string city_longitude;
};
