// The about screen (form 5): version, maker, the store link and the support mail area.
#pragma once

#include "platform/Geometry.h"
#include "platform/View.h"

class About : public platform::View {
 public:
  static constexpr int Tag_Version = 10;
  static constexpr int Tag_Maker = 20;
  static constexpr int Tag_Back = 37;
  static constexpr int Tag_More_Apps = 38;
  static constexpr int Tag_More_Apps_Label = 39;
  // The label of the support mail bar, beside its envelope.
  static constexpr int Tag_Mail_Label = 41;
  // The support mail area, the same on every screen height.
  static constexpr platform::Rect Support_Mail_Area{15, 237, 292, 40};
  // The sources' attribution (tag 40) in its scrolling view (tag 42).
  static constexpr int Tag_Credits = 40;
  static constexpr int Tag_Credits_Scroll = 42;
  // The attribution each source's terms ask for, in their own words (docs/sources.md and
  // resources/CREDITS give the same); it is not translated.
  static constexpr const char* Credits =
      "Weather data by Open-Meteo.com (https://open-meteo.com), licensed under Creative Commons "
      "Attribution 4.0 (CC BY 4.0). Places beyond the city table: Open-Meteo geocoding API, "
      "place names from GeoNames (CC BY 4.0).\n"
      "Satellite imagery: we acknowledge the use of imagery provided by services from NASA's "
      "Global Imagery Browse Services (GIBS), part of NASA's Earth Science Data and Information "
      "System (ESDIS).\n"
      "Radar, USA: Iowa Environmental Mesonet, Iowa State University; NOAA NEXRAD.\n"
      "Radar, Canada: contains information licensed under the Data Server End-use Licence of "
      "Environment and Climate Change Canada.\n"
      "Radar: Quelle: Deutscher Wetterdienst (Germany and its neighbours; GeoNutzV).\n"
      "Earth imagery courtesy of NASA Visible Earth. Without the network: synthetic weather.";

  using View::View;
  const char* className() const override { return "About"; }

  // A touch in the support mail area clicks and writes the support mail.
  void touchesBegan(const platform::Touch& touch) override;
  // The credits are set, and their label and scrolling room made as tall as the text, whenever
  // the screen is shown.
  void didComeOnScreen() override;
  void Show_Credits();
};
