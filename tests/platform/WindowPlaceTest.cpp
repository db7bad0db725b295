// The window's kept place: written and read back, refused when out of bounds, and the first
// start's whole scale.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/window/WindowPlace.h"

namespace {

using platform::WindowPlace;

TEST(WindowPlace, WhatIsWrittenIsReadBack) {
  WindowPlace p;
  p.width = 640;
  p.height = 960;
  p.positioned = true;
  p.x = -20;
  p.y = 35;
  p.scale = 2;
  p.fullscreen = true;
  EXPECT_EQ(p.text(), "size 640 960\nposition -20 35\nscale 2\nfullscreen 1\nmaximized 0\n");
  std::optional<WindowPlace> back = WindowPlace::parse(p.text());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->text(), p.text());
  // Without a position (Wayland), none is read back.
  p.positioned = false;
  back = WindowPlace::parse(p.text());
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->positioned);
}

TEST(WindowPlace, OnlyAPlaceWithinBoundsIsUsed) {
  struct Case {
    std::string text;
    bool usable;
  };
  const Case cases[] = {
      {"size 100 100\n", true},  // the smallest side
      {"size 99 480\n", false},
      {"size 320 16384\n", true},  // the largest side
      {"size 320 16385\n", false},
      {"size 320 480\nposition 65536 -65536\n", true},
      {"size 320 480\nposition 65537 0\n", false},
      {"size 320 480\nscale 16\n", true},
      {"size 320 480\nscale 16.01\n", false},
      {"size 320 480\nscale 0\n", false},
      {"size 320 480\nscale nan\n", false},
      {"size 320 480\nfullscreen 2\n", false},
      {"size 320 480 7\n", false},
      {"size 320\n", false},
      {"position 0 0\n", false},  // no size
      {"", false},
      {"size 320 480\nopacity 0.5\n", true},  // a later version's line is passed over
      {"size 320 480\n" + std::string(1100, ' ') + "\n", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WindowPlace::parse(c.text).has_value(), c.usable) << c.text.substr(0, 60);
}

TEST(WindowPlace, TheFirstStartTakesTheLargestWholeScaleWithinFourFifthsOfTheDisplay) {
  struct Case {
    double points;
    int display;
    int scale;
  };
  const Case cases[] = {
      {480, 1200, 2},  // 960 of 960
      {480, 1199, 1}, {480, 1800, 3}, {480, 1799, 2},
      {568, 1420, 2}, {480, 600, 1},  // the phone's size at least, however small the display
      {480, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::firstWindowScale(c.points, c.display), c.scale)
        << c.points << " on " << c.display;
}

}  // namespace
