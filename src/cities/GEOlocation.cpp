// The current-location lookup.
#include "cities/GEOlocation.h"

GEOlocation& GEOlocation::Init_Geo() {
  city_name.clear();
  city_state.clear();
  city_country.clear();
  city_code.clear();
  city_latitude.clear();
  city_longitude.clear();
  return *this;
}

// Will ask the location service for the position and send it to "geo_search.php".
void GEOlocation::startUpdates() {}
