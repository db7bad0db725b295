// Shared pieces of the rendering tests: pinned fonts, picture comparison, the test layout.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/ScrollView.h"
#include "platform/TextField.h"
#include "platform/render/GraphicsContext.h"
#include "platform/render/PangoTextService.h"
#include "support/Expected_Output.h"
#include "support/Pinned_Fonts.h"

namespace rendertest {

using namespace platform;

// The folder of the pinned fonts, "" when they are not installed.
inline std::string nimbusFolder() {
  return test_support::Pinned_Font_Folder();
}

// Pictures of text depend on the fonts; these tests use only the pinned ones.
inline PangoTextService& pinnedText() {
  return test_support::Pinned_Text();
}

// A disc with a soft shadow, drawn off screen: the test layout's picture.
inline std::shared_ptr<Image> sunPicture(double scale) {
  GraphicsContext gc({60, 60}, false, scale);
  gc.setShadowWithColor({2, 3}, 4, Color{0, 0, 0, 0.5});
  gc.setFillColor(1, 0.78, 0.1, 1);
  gc.fillEllipseInRect({8, 8, 42, 42});
  gc.clearShadow();
  gc.setStrokeColor(1, 0.95, 0.6, 1);
  gc.setLineWidth(2);
  gc.beginPath();
  gc.addEllipseInRect({14, 14, 30, 30});
  gc.strokePath();
  return gc.image();
}

inline std::shared_ptr<Label> makeLabel(Rect frame, const std::string& text,
                                        const std::string& font, double size, Color color,
                                        int alignment) {
  auto l = std::make_shared<Label>(frame);
  l->setText(text);
  l->setFont(font, size);
  l->setTextColor(color);
  l->setTextAlignment(alignment);
  return l;
}

// A small screen with what the screens use: labels in both fonts with shadows, a picture, a
// scroll view moved to an offset, a button, a text field and a spinner.
inline void buildLayout(Application& app) {
  View* window = app.window();
  auto back = std::make_shared<View>(Rect{0, 0, 320, 480});
  back->setBackgroundColor({0.11, 0.23, 0.4, 1});
  window->addSubview(back);

  auto city =
      makeLabel({10, 20, 300, 30}, "New York, NY, USA", "Helvetica-Bold", 22, Color::white(), 1);
  city->setShadowColor({0, 0, 0, 0.8});
  city->setShadowOffset({1, 1});
  back->addSubview(city);

  auto cond = makeLabel({10, 52, 300, 22}, "Partly Cloudy", "Helvetica", 17, {0.85, 0.9, 1, 1}, 1);
  cond->setShadowColor({0, 0, 0, 0.6});
  cond->setShadowOffset({0, -1});
  back->addSubview(cond);

  auto temp = makeLabel({150, 90, 160, 70}, "72°", "Helvetica-Bold", 64, {1, 0.68, 0, 1}, 2);
  temp->setShadowColor(Color::black());
  temp->setShadowOffset({2, 2});
  back->addSubview(temp);

  auto sun = std::make_shared<ImageView>(Rect{20, 90, 60, 60});
  sun->setImage(sunPicture(app.screenScale()));
  back->addSubview(sun);

  auto shrink =
      makeLabel({20, 170, 120, 20}, "Feels like 75° with wind", "Helvetica", 16, Color::white(), 0);
  shrink->setAdjustsFontSizeToFitWidth(true);
  shrink->setMinimumFontSize(9);
  back->addSubview(shrink);

  auto lines = makeLabel({160, 165, 150, 54}, "Humidity 64%, visibility 10 miles, pressure 30.1 in",
                         "Helvetica", 13, {0.9, 0.9, 0.9, 1}, 0);
  lines->setNumberOfLines(0);
  back->addSubview(lines);

  auto scroll = std::make_shared<ScrollView>(Rect{20, 230, 280, 96});
  scroll->setBackgroundColor({0, 0, 0, 0.35});
  scroll->setContentSize({600, 96});
  const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  for (int i = 0; i < 6; ++i) {
    auto cell = std::make_shared<View>(Rect{i * 100.0 + 6, 8, 88, 80});
    cell->setBackgroundColor({1, 1, 1, i % 2 ? 0.12 : 0.22});
    auto day = makeLabel({0, 6, 88, 20}, days[i], "Helvetica-Bold", 15, Color::white(), 1);
    cell->addSubview(day);
    auto t = makeLabel({0, 34, 88, 36}, std::to_string(60 + i * 3) + "°", "Helvetica", 28,
                       Color::white(), 1);
    t->setShadowColor({0, 0, 0, 0.5});
    t->setShadowOffset({1, 1});
    cell->addSubview(t);
    scroll->addSubview(cell);
  }
  scroll->setContentOffset({150, 0});
  back->addSubview(scroll);

  auto faded = std::make_shared<View>(Rect{20, 340, 130, 40});
  faded->setBackgroundColor({1, 0.3, 0.3, 1});
  faded->setAlpha(0.5);
  faded->addSubview(makeLabel({0, 0, 130, 40}, "Half", "Helvetica-Bold", 18, Color::white(), 1));
  back->addSubview(faded);

  auto button = std::make_shared<Button>(Rect{170, 340, 130, 40});
  button->setBackgroundColor({0.2, 0.55, 0.95, 1});
  button->setTitle("Update");
  back->addSubview(button);

  auto field = std::make_shared<TextField>(Rect{20, 395, 280, 30});
  field->setBackgroundColor(Color::white());
  field->setPlaceholder("City or US zip code");
  back->addSubview(field);

  auto hidden = makeLabel({20, 440, 280, 30}, "never shown", "Helvetica", 20, Color::white(), 0);
  hidden->setHidden(true);
  back->addSubview(hidden);
}

using test_support::Tolerance;

// Compares `surface` with tests/data/render/NAME.png; a mismatch leaves the actual picture in the
// build folder.
inline void expectMatchesStored(cairo_surface_t* surface, const std::string& name,
                                Tolerance tol = {}) {
  test_support::Expect_Picture_Matches_File(
      surface, std::string(CIRRODYNE_TEST_DATA) + "/render/" + name + ".png",
      std::string(CIRRODYNE_BINARY_DIR) + "/render-actual", tol);
}

}  // namespace rendertest
