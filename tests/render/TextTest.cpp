// Measuring text in the layout's fonts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/Button.h"
#include "platform/Label.h"
#include "platform/TextField.h"
#include "render/RenderSupport.h"

namespace {

using namespace platform;

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (rendertest::nimbusFolder().empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    text = &rendertest::pinnedText();
  }
  PangoTextService* text = nullptr;
};

TEST_F(TextTest, HelveticaNamesMapToNimbusSansWeights) {
  EXPECT_EQ(text->resolvedFace({"Helvetica", 14}), "Nimbus Sans Regular");
  EXPECT_EQ(text->resolvedFace({"Helvetica-Bold", 14}), "Nimbus Sans Bold");
}

TEST_F(TextTest, BoldCityNameMeasuresAsNimbusSansBold) {
  // The advance widths of Nimbus Sans Bold (those of Helvetica Bold) for "New York, NY, USA"
  // add up to 9.169 em; kerning takes a little off.
  double w = text->measureWidth("New York, NY, USA", {"Helvetica-Bold", 14});
  double advances = 9.169 * 14;
  EXPECT_LE(w, advances + 1);
  EXPECT_GE(w, advances - 3);
  // The same through the machine's own font set-up, which the window uses.
  PangoTextService system;
  EXPECT_NEAR(system.measureWidth("New York, NY, USA", {"Helvetica-Bold", 14}), w, 1);
}

TEST_F(TextTest, WidthsAreStableAndScaleWithTheSize) {
  Font f{"Helvetica", 17};
  double a = text->measureWidth("Partly Cloudy", f);
  EXPECT_DOUBLE_EQ(a, text->measureWidth("Partly Cloudy", f));
  // Unhinted metrics: twice the size is twice the width, to a small fraction.
  EXPECT_NEAR(text->measureWidth("Partly Cloudy", {"Helvetica", 34}), 2 * a, 0.05);
  EXPECT_GT(text->measureWidth("Partly Cloudy", {"Helvetica-Bold", 17}), a);
  EXPECT_EQ(text->measureWidth("", f), 0);
}

TEST_F(TextTest, BrokenIntoLinesAtAWidth) {
  Font f{"Helvetica", 13};
  const std::string s = "Humidity 64%, visibility 10 miles, pressure 30.1 in";
  EXPECT_EQ(text->lineCount(s, f, 0), 1);
  EXPECT_EQ(text->lineCount("one\ntwo", f, 0), 2);
  EXPECT_EQ(text->lineCount("", f, 100), 0);
  int lines = text->lineCount(s, f, 150);
  EXPECT_GE(lines, 2);
  Size one = text->measure(s, f, 0);
  Size wrapped = text->measure(s, f, 150);
  EXPECT_LE(wrapped.width, 150);
  EXPECT_NEAR(wrapped.height, one.height * lines, 1);
  // A word longer than the width is broken inside.
  EXPECT_GE(text->lineCount("Mississippi", f, 20), 2);
}

TEST_F(TextTest, ShrinkToFitStopsAtTheMinimum) {
  Font f{"Helvetica-Bold", 20};
  const std::string s = "San Francisco, CA, USA";
  double full = text->measureWidth(s, f);
  // Room enough: the own size.
  EXPECT_EQ(text->fittingSize(s, f, full + 1, 9), 20);
  // Half the room: about half the size, and then it fits.
  double half = text->fittingSize(s, f, full / 2, 9);
  EXPECT_LT(half, 10.5);
  EXPECT_GE(half, 9.5);
  EXPECT_LE(text->measureWidth(s, {f.name, half}), full / 2);
  // No room: the minimum.
  EXPECT_EQ(text->fittingSize(s, f, 10, 9), 9);

  // The quick search gives what stepping down half a point at a time gives.
  for (double room : {0.0, 10.0, 55.0, 80.0, 101.3, 150.0, 199.9, full - 0.01, full})
    for (double minimum : {0.0, 9.0, 14.0})
      EXPECT_EQ(text->fittingSize(s, f, room, minimum),
                text->TextService::fittingSize(s, f, room, minimum))
          << room << " " << minimum;

  Label label(Rect{0, 0, 60, 20});
  label.setText(s);
  label.setFont(f);
  label.setMinimumFontSize(12);
  EXPECT_EQ(label.effectiveFontSize(), 20);
  label.setAdjustsFontSizeToFitWidth(true);
  EXPECT_EQ(label.effectiveFontSize(), 12);
}

// The pinned fonts, counting the widths measured.
class CountingText : public PangoTextService {
 public:
  using PangoTextService::PangoTextService;
  double measureWidth(const std::string& t, const Font& f) const override {
    ++count;
    return PangoTextService::measureWidth(t, f);
  }
  mutable int count = 0;
};

TEST_F(TextTest, ShrinkToFitMeasuresAtMostTwiceAndALabelMeasuresOnlyWhenSomethingChanged) {
  CountingText counting(rendertest::nimbusFolder());
  const Font f{"Helvetica-Bold", 20};
  for (const char* s : {"San Francisco, CA, USA", "Rio de Janeiro", "WWWWWWWW", "ii", "Überlingen"})
    for (double room : {5.0, 31.7, 48.0, 64.2, 90.0, 133.3, 250.0}) {
      counting.count = 0;
      double size = counting.fittingSize(s, f, room, 9);
      EXPECT_LE(counting.count, 2) << s << " in " << room;
      EXPECT_EQ(size, counting.TextService::fittingSize(s, f, room, 9)) << s << " in " << room;
    }

  // A label asks again only after its text, font, width or floor changed.
  auto service = std::make_unique<CountingText>(rendertest::nimbusFolder());
  CountingText* installed = service.get();
  TextService::install(std::move(service));
  Label label(Rect{0, 0, 60, 20});
  label.setText("San Francisco, CA, USA");
  label.setFont(f);
  label.setMinimumFontSize(9);
  label.setAdjustsFontSizeToFitWidth(true);
  const double first = label.effectiveFontSize();
  installed->count = 0;
  EXPECT_EQ(label.effectiveFontSize(), first);
  EXPECT_EQ(installed->count, 0);
  struct Change {
    const char* what;
    std::function<void()> apply;
  } changes[] = {{"text", [&] { label.setText("Oakland, CA, USA"); }},
                 {"font", [&] { label.setFont("Helvetica", 19); }},
                 {"width",
                  [&] {
                    label.setFrame({0, 0, 90, 20});
                  }},
                 {"floor", [&] { label.setMinimumFontSize(16); }}};
  for (const Change& c : changes) {
    c.apply();
    installed->count = 0;
    double size = label.effectiveFontSize();
    EXPECT_GT(installed->count, 0) << c.what;
    EXPECT_EQ(size, installed->TextService::fittingSize(
                        label.text(), label.font(), label.frame().width, label.minimumFontSize()))
        << c.what;
  }
  rendertest::pinnedText();
}

// A button's title and a field's text or placeholder shrink like a label's text, in the room
// they have, and only when asked to.
TEST_F(TextTest, TitlesAndFieldsShrinkToTheirFloor) {
  const std::string s = "Supprimer la sélection";
  Font f{"Helvetica-Bold", 15};
  double full = text->measureWidth(s, f);
  struct Case {
    double room;
    bool shrink;
    double minimum;
    double expected;  // 0: what fittingSize answers, below the own size
  };
  for (const Case& c : {Case{full + 1, true, 11, 15}, Case{full * 0.9, false, 11, 15},
                        Case{full * 0.9, true, 11, 0}, Case{full / 3, true, 11, 11}}) {
    double expected = c.expected ? c.expected : text->fittingSize(s, f, c.room, c.minimum);
    Button button(Rect{0, 0, c.room, 40});
    button.setTitle(s);
    button.setFont(f);
    button.setAdjustsFontSizeToFitWidth(c.shrink);
    button.setMinimumFontSize(c.minimum);
    Font drawn = button.titleFontForWidth(c.room);
    EXPECT_EQ(drawn.name, f.name);
    EXPECT_EQ(drawn.size, expected) << c.room;
    if (!c.expected) {
      EXPECT_LT(drawn.size, 15) << c.room;
      EXPECT_LE(text->measureWidth(s, drawn), c.room) << c.room;
    }

    TextField field(Rect{0, 0, c.room + TextField::Caret_Room, 30});
    field.setFont(f);
    field.setPlaceholder(s);
    field.setAdjustsFontSizeToFitWidth(c.shrink);
    field.setMinimumFontSize(c.minimum);
    EXPECT_EQ(field.displayFont().size, expected) << c.room;
    // Typed text is fitted in its place.
    field.setText("Paris");
    EXPECT_EQ(field.displayFont().size, 15) << c.room;
  }
}

TEST_F(TextTest, InvalidUtf8IsMeasuredNotRefused) {
  std::string bad = "Caf\xC3";
  EXPECT_GT(text->measureWidth(bad, {"Helvetica", 12}), 0);
  EXPECT_EQ(text->lineCount(bad, {"Helvetica", 12}, 0), 1);
}

}  // namespace
