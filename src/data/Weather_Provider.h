// Weather_Provider: who provides the weather shown, as the application server says of its source
// (GET /source), asked after each update pass: the window's title says "synthetic weather" while
// it is synthetic, and the data provider's logo (tag 1000 of the home form and the forecast)
// credits the provider and offers its site.
#pragma once

#include <string>

#include "platform/Later.h"

namespace platform {
class View;
}

class Weather_Provider {
 public:
  enum class Source { Unknown, Live, Synthetic };
  // The live weather's provider: the name its terms ask to be credited with, and its site.
  static constexpr const char* Live_Name = "Open-Meteo.com";
  static constexpr const char* Live_Site_Link = "https://open-meteo.com/";
  static constexpr const char* Live_Site_Name = "open-meteo.com";

  // Asks the application server; the answer arrives on the run loop (none from a server that
  // does not say).
  void Ask();
  // What the server said: "live" or "synthetic"; anything else changes nothing.
  void Heard(const std::string& answer);
  Source source() const { return source_; }

  // The logo's title: the live provider's name, the looked-up "Synthetic", or nothing while the
  // source is unknown.
  std::string Logo_Title() const;
  // Puts the logo's title on the logos of the forms that have one.
  void Show_Logos() const;
  // The logo was tapped: the "Note" offering the provider's site, or saying that the weather is
  // synthetic, with nothing outside to visit.
  void Show_Note() const;
  // The credit of a satellite picture, or of a radar picture of the country ("USA", "Canada",
  // "Germany"),
  // as its source asks for it; nothing while the source is unknown.
  std::string Picture_Credit(bool radar, const std::string& country) const;
  // The site the "Note" offers, empty when there is none.
  std::string Site_Link() const;

 private:
  Source source_ = Source::Unknown;
  platform::Lifetime lifetime_;
};
