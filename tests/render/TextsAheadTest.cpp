// Texts laid out ahead: the remembered list, and layouts made on a thread before they are asked
// for, which must draw exactly as those made when asked.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/TextsAhead.h"
#include "platform/render/PangoTextService.h"
#include "render/RenderSupport.h"

namespace {

using platform::Font;
using platform::PangoTextService;
using platform::TextsAhead;
using LaidOut = PangoTextService::LaidOut;

LaidOut Measured(const std::string& text, Font font, PangoTextService::Setting setting = {}) {
  return {.text = text, .font = font, .setting = setting};
}

LaidOut Drawn(const std::string& text, Font font, double scale, int width) {
  return {.drawn = true,
          .xx = scale,
          .yy = scale,
          .text = text,
          .font = font,
          .setting = {.width = width, .alignment = 1, .ellipsize = true}};
}

TEST(TextsAheadList, KeepsEveryLayoutAsItWasAskedFor) {
  std::vector<LaidOut> texts = {
      Measured("Tokyo, Japan", {"Helvetica-Bold", 14}),
      Measured("Humidity\t94%\nback\\slash", {"Helvetica", 11.5},
               {.width = 327680, .wrap = true, .height = -2}),
      Drawn("Comfort: 43°F", {"Helvetica", 12}, 2, 180224),
      // A graph's flipped way of drawing.
      {.drawn = true,
       .yy = -1,
       .text = "15 Day Forecast",
       .font = {"Helvetica-Bold", 16},
       .setting = {}},
  };
  std::string list = TextsAhead::listText(texts);
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 4) << list;
  EXPECT_EQ(TextsAhead::parseList(list), texts);
}

TEST(TextsAheadList, LinesThatDescribeNoSensibleLayoutArePassedOver) {
  const std::string good = "m\t1\t0\t0\t1\tHelvetica\t12\t-1\t0\t0\t-1\tWind\n";
  const char* bad[] = {
      "x\t1\t0\t0\t1\tHelvetica\t12\t-1\t0\t0\t-1\tWind",          // no such kind
      "m\t1\t0\t0\t1\tHelvetica\t12\t-1\t0\t0\tWind",              // a field short
      "m\tnan\t0\t0\t1\tHelvetica\t12\t-1\t0\t0\t-1\tWind",        // not a number
      "d\t1e9\t0\t0\t1\tHelvetica\t12\t-1\t0\t0\t-1\tWind",        // no screen draws so
      "m\t1\t0\t0\t1\t\t12\t-1\t0\t0\t-1\tWind",                   // no font
      "m\t1\t0\t0\t1\tHelvetica\rBold\t12\t-1\t0\t0\t-1\tWind",    // a font no list holds
      "m\t1\t0\t0\t1\tHelvetica\t0\t-1\t0\t0\t-1\tWind",           // no size
      "m\t1\t0\t0\t1\tHelvetica\t1e7\t-1\t0\t0\t-1\tWind",         // a size too large
      "m\t1\t0\t0\t1\tHelvetica\t12\t-5\t0\t0\t-1\tWind",          // a width below none
      "m\t1\t0\t0\t1\tHelvetica\t12\t-1\t3\t0\t-1\tWind",          // no such alignment
      "m\t1\t0\t0\t1\tHelvetica\t12\t-1\t0\t4\t-1\tWind",          // no such flags
      "m\t1\t0\t0\t1\tHelvetica\t12\t-1\t0\t0\t9999999999\tWind",  // a height out of range
      "m\t1\t0\t0\t1\tHelvetica\t12\t-1\t0\t0\t-1\t",              // no text
      "m\t1\t0\t0\t1\tHelvetica\t12\t-1\t0\t0\t-1\tWi\\nd\\",      // an escape cut off
      "m\t1\t0\t0\t1\tHelvetica\t12\t-1\t0\t0\t-1\tWi\\qnd",       // no such escape
      "m\t1\t0\t0\t1\tHelvetica\t12 \t-1\t0\t0\t-1\tWind",         // more than a number
  };
  for (const char* line : bad) {
    std::vector<LaidOut> read = TextsAhead::parseList(good + line + "\n" + good);
    EXPECT_EQ(read.size(), 2u) << line;
  }
  EXPECT_EQ(TextsAhead::parseList("m\t1\t0\t0\t1\tHelvetica\t12\t-1\t0\t0\t-1\t" +
                                  std::string(TextsAhead::kMaxTextBytes + 1, 'a') + "\n"),
            std::vector<LaidOut>{});
  // Binary garbage and an empty file name nothing.
  std::string garbage(4096, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 131 % 256);
  EXPECT_TRUE(TextsAhead::parseList(garbage).empty());
  EXPECT_TRUE(TextsAhead::parseList("").empty());
}

TEST(TextsAheadList, HoldsAtMostTheMostLayoutsAndNoOverlongText) {
  std::vector<LaidOut> texts(TextsAhead::kMaxTexts + 10, Measured("Wind", {"Helvetica", 9}));
  texts.insert(texts.begin(),
               Measured(std::string(TextsAhead::kMaxTextBytes + 1, 'a'), {"Helvetica", 9}));
  std::vector<LaidOut> read = TextsAhead::parseList(TextsAhead::listText(texts));
  ASSERT_EQ(read.size(), TextsAhead::kMaxTexts);
  EXPECT_EQ(read.front().text, "Wind");
}

class TextsAheadDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (rendertest::nimbusFolder().empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  }
  // The texts drawn at `scale` into a picture, each shrunk to fit its line first as a label is,
  // and the picture's bytes.
  static std::vector<unsigned char> Drawing(PangoTextService& text, double scale) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 640, 400);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.2, 0.3, 0.5);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    double y = 0;
    for (const auto& [line, font] : Texts()) {
      platform::TextStyle style;
      style.font = {font.name, text.fittingSize(line, font, 150, 9)};
      style.color = platform::Color::white();
      style.alignment = 1;
      text.drawText(cr, line, style, {5, y, 150, 20});
      y += 20;
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<unsigned char> bytes(
        data, data + static_cast<size_t>(cairo_image_surface_get_stride(s)) * 400);
    cairo_surface_destroy(s);
    return bytes;
  }
  static std::vector<std::pair<std::string, Font>> Texts() {
    return {{"Tokyo, Japan", {"Helvetica-Bold", 14}},
            {"Mostly Cloudy with Showers", {"Helvetica", 13}},
            {"Влажность 94%", {"Helvetica", 11}},
            {"Comfort: 43°F", {"Helvetica-Bold", 22}}};
  }
};

TEST_F(TextsAheadDrawing, WhatIsLaidOutAheadDrawsTheSamePixels) {
  for (double scale : {1.0, 2.0}) {
    PangoTextService asked(rendertest::nimbusFolder());
    std::vector<unsigned char> expected = Drawing(asked, scale);

    // The same texts drawn once, noted, then laid out ahead in a service of their own.
    PangoTextService first(rendertest::nimbusFolder());
    first.startNoting(TextsAhead::kMaxTexts);
    Drawing(first, scale);
    std::vector<LaidOut> noted = first.stopNoting();
    ASSERT_FALSE(noted.empty());
    EXPECT_TRUE(std::any_of(noted.begin(), noted.end(), [&](const LaidOut& l) {
      return l.drawn && l.xx == scale && l.yy == scale && l.text == "Tokyo, Japan";
    }));
    EXPECT_TRUE(std::any_of(noted.begin(), noted.end(),
                            [](const LaidOut& l) { return !l.drawn && l.text == "Tokyo, Japan"; }));

    std::vector<LaidOut> list = TextsAhead::parseList(TextsAhead::listText(noted));
    list.push_back(Measured("Never asked for", {"Helvetica", 30}));
    // One by one, and on threads, each with its share of the fonts.
    for (bool on_threads : {false, true}) {
      PangoTextService ahead(rendertest::nimbusFolder());
      ahead.startNoting(TextsAhead::kMaxTexts);
      if (on_threads) {
        ahead.layOutAheadOnThreads(list);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      } else {
        for (const LaidOut& l : list) ahead.layOutAhead(l);
      }
      EXPECT_EQ(Drawing(ahead, scale), expected) << "scale " << scale << " threads " << on_threads;
      // What was asked for is noted, what was only laid out ahead is not.
      std::vector<LaidOut> again = ahead.stopNoting();
      EXPECT_EQ(again.size(), noted.size());
      EXPECT_TRUE(std::none_of(again.begin(), again.end(),
                               [](const LaidOut& l) { return l.text == "Never asked for"; }));
    }
  }
}

TEST_F(TextsAheadDrawing, TheFirstCallWaitsForTheThreadAndEndsIt) {
  PangoTextService asked(rendertest::nimbusFolder());
  std::vector<unsigned char> expected = Drawing(asked, 2);
  // Far more fonts and sizes than the thread gets through before the drawing asks.
  std::vector<LaidOut> many;
  for (int i = 0; i < 400; ++i) {
    many.push_back(Measured("Partly Cloudy", {"Helvetica", 8 + i * 0.25}));
    many.push_back(Drawn("Partly Cloudy", {"Helvetica-Bold", 8 + i * 0.25}, 2, 150 * 1024));
  }
  for (int round = 0; round < 3; ++round) {
    PangoTextService ahead(rendertest::nimbusFolder());
    ahead.layOutAheadOnThreads(many);
    EXPECT_EQ(Drawing(ahead, 2), expected);
  }
  // A service that goes away while its thread still lays out waits for it.
  PangoTextService gone(rendertest::nimbusFolder());
  gone.layOutAheadOnThreads(many);
}

TEST_F(TextsAheadDrawing, AWayOfDrawingThatCannotBeInvertedIsPassedOver) {
  PangoTextService ahead(rendertest::nimbusFolder());
  ahead.layOutAhead(
      {.drawn = true, .xx = 0, .yy = 0, .text = "Wind", .font = {"Helvetica", 9}, .setting = {}});
  // The scratch it draws in is still good for the next.
  ahead.layOutAhead(Drawn("Wind", {"Helvetica", 9}, 2, -1));
  PangoTextService asked(rendertest::nimbusFolder());
  EXPECT_EQ(Drawing(ahead, 2), Drawing(asked, 2));
}

}  // namespace
