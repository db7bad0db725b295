// The update cycle: brings every city of the list up to date in turn, the city on screen first,
// stores the answers and plays the update-done sound; what the screens show of it goes through
// the Status_Display it is given.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/Cities.h"
#include "data/MyConnection.h"
#include "data/Status_Display.h"
#include "data/Weather_Answers.h"
#include "data/Weather_Provider.h"
#include "platform/Later.h"

class Update : public Connection_Requester {
 public:
  static constexpr double Pass_Interval = 0.2;
  // How much later a pass may run in the window, with the frames of an animation, so that the
  // poll of an idle list wakes the program no more often than what it shows does.
  static constexpr double Pass_Tolerance = 0.2;
  // After starting a request for the city on screen.
  static constexpr double Current_City_Interval = 0.5;
  static constexpr const char* Detailed_Path = "detailed.php";
  static constexpr const char* Forecast_Path = "expanded_15.php";

  static constexpr int Type_Current = 0;
  static constexpr int Type_Forecast = 1;

  explicit Update(std::unique_ptr<Status_Display> display);

  // One pass of the polling loop; it schedules the next pass itself and never stops.
  void Make_Update();
  // Whether the city the carousel shows needs either update; false without a city.
  bool Need_Update_City();
  // Requests "detailed.php" for city `index` on `connection`; true when a request was started.
  bool Get_Current_Weather(int index, MyConnection* connection);
  // Requests "expanded_15.php" for city `index`; true when a request was started.
  bool Get_Forecast(int index, MyConnection* connection);
  // Stores the answer for the city in update (nothing when `data` is null).
  void Connection_Ready(const std::vector<uint8_t>* data) override;
  // "HH:MM:SS" of the whole seconds from `now` to `next`.
  static std::string Next_Update_String(double now, double next);

  // The parsers applied to a city record: one "Exception" alert for the first failed step, message
  // 7 for a rejected answer, the halt for an out-of-date build; true when the record was stored.
  bool String_To_Current_Weather(const std::string& text, CityRecord& city);
  bool String_To_48_Hours(const std::string& text, CityRecord& city);
  bool String_To_Forecast_15(const std::string& text, CityRecord& city);

  // The city code as it goes into "city=%@": percent-encoded, so that a code holding "&", "="
  // or "%" can neither add nor change a parameter (ordinary codes stay as they are).
  static std::string City_Param(const std::string& code);

  int index_in_update = 0;
  int update_type = Type_Current;
  // What the server says of its weather, asked again after each pass that sent requests.
  Weather_Provider provider;

 private:
  // One answer shows one "Exception" alert at most, however many of its fields are missing: a
  // short answer would otherwise queue an alert for every field of both parsers.
  struct Answer_Alerts {
    bool exception_shown = false;
  };
  bool Apply(const Weather_Answers::Result& result, CityRecord& city, Answer_Alerts& alerts);
  void Schedule(double seconds, double tolerance = 0);
  // A pass sent a request since the server was last asked what its weather is; the first pass
  // asks too.
  bool asked_since_pass_ = true;
  static double Now();
  static Weather_Answers::Reading Reading_Now();

  std::unique_ptr<Status_Display> display_;
  // Binds this component's delayed calls to it: they do nothing once it is gone.
  platform::Lifetime lifetime_;
};
