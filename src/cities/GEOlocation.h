// The current-location lookup: asks the device for its position and the server for the nearest
// city, and offers to add it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/MyConnection.h"
#include "platform/AlertView.h"
#include "platform/Later.h"
#include "platform/services/LocationManager.h"

class GEOlocation : public platform::LocationManagerDelegate,
                    public platform::AlertViewDelegate,
                    public Connection_Requester {
 public:
  static constexpr double Read_Delay = 0.2;
  // When the carousel settles on a city that was found again or added.
  static constexpr double Found_Settle_Delay = 0.5;
  static constexpr double Found_Settle_Delay_Left = 0.2;
  static constexpr double Added_Settle_Delay = 0.8;

  GEOlocation() = default;
  ~GEOlocation() override;
  GEOlocation(const GEOlocation&) = delete;
  GEOlocation& operator=(const GEOlocation&) = delete;

  // Creates the six empty city strings.
  GEOlocation& Init_Geo();
  // Starts a position lookup: the position, then the nearest city from the server.
  void startUpdates();

  // LocationManagerDelegate.
  void locationManagerDidUpdateToLocation(platform::LocationManager& manager,
                                          const platform::Location& new_location,
                                          const platform::Location* old_location) override;
  void locationManagerDidFailWithError(platform::LocationManager& manager,
                                       const std::string& description) override;

  // The server's answer; it is read a moment later.
  void Connection_Ready(const std::vector<uint8_t>* data) override;
  // Reads the located city from the kept answer: found again in the list, or offered.
  bool Get_City_From_Content();
  // Closes the search progress alert and shows the current tutorial hint.
  void Stop_Searching();
  // The end of a lookup: on the first start, the tutorial question comes next.
  void Need_Update_Weather();

  // AlertViewDelegate: Cancel of the progress alert, the answer to the add question, and the
  // closing of the messages of the lookup.
  void alertViewClickedButtonAtIndex(platform::AlertView* alert, int index) override;
  void alertViewDidDismissWithButtonIndex(platform::AlertView* alert, int index) override;

  // "%@, %@, %@" with name, state and country, or "%@, %@" without a state.
  static std::string Question_City(const std::string& name, const std::string& state,
                                   const std::string& country);

  std::unique_ptr<platform::LocationManager> locationManager;
  std::shared_ptr<platform::AlertView> geo_alert;
  std::shared_ptr<platform::AlertView> add_alert;
  bool alert_at_screen = false;
  std::optional<std::string> content;
  std::string city_name;
  std::string city_state;
  std::string city_country;
  std::string city_code;
  std::string city_latitude;
  std::string city_longitude;

 private:
  // Turns the carousel to city `index` (bottom on the home form, left elsewhere), and lets it
  // settle after `delay` seconds.
  void Turn_Carousel_To(int index, double delay);
  void Release_Manager();
  void Show_Hint();
  // Messages whose closing ends the lookup.
  void Show_Final_Message(int id);
  void Carousel_Settled();
  // The delayed reading of the kept answer; an answer without a question ends the lookup.
  void Read_Kept_Answer();

  // Binds this component's delayed calls to it: they do nothing once it is gone.
  platform::Lifetime lifetime_;
  // A closing message of the lookup is on screen; its closing ends the lookup.
  bool message_pending_ = false;
};

// The search progress alert of a search and of a lookup, shown: no title, "Search city...", one
// button "Cancel" (index 0) and a small white wheel.
std::shared_ptr<platform::AlertView> Show_Search_Progress(platform::AlertViewDelegate* delegate);
