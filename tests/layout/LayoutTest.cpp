// The interface layout: every view and tag the forms rely on, the frames on both screens, the
// touch rectangles the controls must lie in, and the loader's tolerance of damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <unistd.h>

#include "app/Layout.h"
#include "platform/ActivityIndicator.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Config.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/Log.h"
#include "platform/ScrollView.h"
#include "platform/TableView.h"
#include "platform/TextField.h"

using namespace platform;
using Views = std::map<std::string, std::shared_ptr<View>>;

namespace {

// Stand-ins for the classes the layout names, so that the tests see which class each view is
// created as without depending on what those classes do.
template <class Base>
class StandIn : public Base {
 public:
  // Keeps the pointer itself, not a copy of the text, so the name must outlive the view. The
  // string literals passed by the callers below do, because they last as long as the program.
  explicit StandIn(const char* name) : name_(name) {}
  const char* className() const override { return name_; }

 private:
  const char* name_;
};

// Has to run before the layout is loaded: a class name without a factory still gives a view, but
// one of the element's own class and with a line in the log, which would fail both the class
// checks and the test for an empty log. Each factory captures its name by value, so it stays
// usable after the loop has ended.
void registerStandIns() {
  for (const char* name : {"Main_Form", "Format_Settings", "Options", "About", "Hints", "LeftPanel",
                           "Empty_View", "Keyboard"})
    Layout::registerClass(name, [name] { return std::make_shared<StandIn<View>>(name); });
  // These two stand in on ScrollView because their content may be larger than their frame: the
  // screen check further down recognises scroll views by a cast and does not descend into them.
  for (const char* name : {"DetailedBox", "GraphicsBox"})
    Layout::registerClass(name, [name] { return std::make_shared<StandIn<ScrollView>>(name); });
}

// Drains the shared log, so a second call answers just what was written since the first. The loops
// below rely on this when they expect one line per round. Entries of other kinds are taken out too
// and dropped.
std::vector<std::string> takeLogLines() {
  std::vector<std::string> lines;
  for (auto& e : EventLog::shared().take())
    if (e.kind == "log") lines.push_back(e.detail);
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}

// The real layout on a screen of the given height.
class InterfaceLayout : public ::testing::TestWithParam<int> {
 protected:
  // The order matters. By now the member app exists with the screen height under test, old entries
  // are thrown away, the factories are known, and then the layout is loaded, so that log ends up
  // with nothing but the loader's own lines.
  void SetUp() override {
    EventLog::shared().setQuiet(true);
    EventLog::shared().take();
    registerStandIns();
    views = Layout::load("Interface");
    log = takeLogLines();
  }
  // The event log is shared by the whole process, so the quiet setting has to be undone here or it
  // would carry over into the next test.
  void TearDown() override { EventLog::shared().setQuiet(false); }

  // Uses find rather than the map's subscript, which would insert an empty entry for an unknown
  // name. The answer is null for a missing view, and otherwise a plain pointer that views keeps
  // alive.
  View* named(const std::string& name) {
    auto it = views.find(name);
    return it == views.end() ? nullptr : it->second.get();
  }
  bool tall() const { return GetParam() == 568; }

  // GoogleTest sets the parameter before it constructs the fixture, so GetParam() can be used in
  // this initialiser. Being declared before views, app is also destroyed after them, and the views
  // do not outlive the application they were made under.
  Application app{std::make_unique<VirtualClock>(0), GetParam(), 1};
  Views views;
  std::vector<std::string> log;
};

// The loader reports bad attributes, unknown classes, repeated names and nameless top-level views
// in the log, so one empty log rules all of these out for the real layout. The joined lines become
// the failure message.
TEST_P(InterfaceLayout, LoadsWithoutASingleWarning) {
  EXPECT_TRUE(log.empty()) << joined(log);
}

TEST_P(InterfaceLayout, EveryViewFieldExistsWithItsClass) {
  struct Field {
    const char* name;
    const char* cls;  // nullptr: any class
  };
  const Field fields[] = {
      {"context_view", nullptr},
      {"city_view", "Main_Form"},
      {"main_view", nullptr},
      {"map_view", nullptr},
      {"bottom_view", nullptr},
      {"left_view", "LeftPanel"},
      {"main_menu_view", nullptr},
      {"city_select_view", nullptr},
      {"search_city_view", nullptr},
      {"format_view", "Format_Settings"},
      {"options_view", "Options"},
      {"satellite_options_view", nullptr},
      {"about_view", "About"},
      {"forecast", nullptr},
      {"update_view", nullptr},
      {"update_view_landscape", nullptr},
      {"empty_view", "Empty_View"},
      {"hints_view", "Hints"},
      {"info_view", nullptr},
      {"satellite_view", nullptr},
      {"graphics_back", "ImageView"},
      {"tool_bar", nullptr},
      {"tool_bar_landscape", nullptr},
      {"detailed_box", "DetailedBox"},
      {"detailed_big_box", "DetailedBox"},
      {"graphics_box", "GraphicsBox"},
      {"back", "ImageView"},
      {"shadow_bottom", "ImageView"},
      {"header_view", nullptr},
      {"header_label", "Label"},
  };
  for (const Field& f : fields) {
    View* v = named(f.name);
    // An assertion rather than an expectation, because the lines below dereference the pointer.
    // The field's name goes into the message, since the failing line is the same for all the rows.
    ASSERT_NE(v, nullptr) << f.name;
    EXPECT_EQ(v->name(), f.name);
    if (f.cls) {
      EXPECT_STREQ(v->className(), f.cls) << f.name;
    }
  }
  // The keyboard catcher of the city list has no name; it is known by its class.
  std::function<bool(View*)> hasKeyboard = [&](View* v) {
    // Tests the view itself first and then its subviews, depth first, and stops at the first hit.
    // The lambda is held in a std::function so that it can call itself by name.
    if (std::string(v->className()) == "Keyboard") return true;
    for (auto& c : v->subviews())
      if (hasKeyboard(c.get())) return true;
    return false;
  };
  EXPECT_TRUE(hasKeyboard(named("city_select_view")));
}

TEST_P(InterfaceLayout, ViewsThatLiveInsideAFormAreInPlace) {
  struct Placement {
    const char* child;
    const char* parent;
  };
  // The first entry spells out its type because bare braces give the compiler nothing to deduce
  // the list's element type from. The entries after it are then converted to Placement.
  for (auto [child, parent] : {Placement{"map_view", "city_view"},
                               {"back", "city_view"},
                               {"main_view", "city_view"},
                               {"bottom_view", "city_view"},
                               {"detailed_box", "city_view"},
                               {"shadow_bottom", "city_view"},
                               {"tool_bar", "city_view"},
                               {"graphics_back", "forecast"},
                               {"graphics_box", "forecast"},
                               {"left_view", "forecast"},
                               {"tool_bar_landscape", "forecast"}}) {
    ASSERT_NE(named(child), nullptr) << child;
    // Compares with the direct parent, not with some ancestor: a view moved one level deeper fails
    // here even if it still appears inside the right form.
    EXPECT_EQ(named(child)->superview(), named(parent)) << child;
  }
  // The globe lies under the background picture, which has a window for it.
  auto& subs = named("city_view")->subviews();
  // Guards the two subscripts below. Subviews are ordered from back to front, so index 0 is the
  // globe and index 1 the picture drawn over it.
  ASSERT_GE(subs.size(), 2u);
  EXPECT_EQ(subs[0].get(), named("map_view"));
  EXPECT_EQ(subs[1].get(), named("back"));
}

// Every tag a form relies on, with the class of view the code expects there.
struct TagCase {
  const char* view;
  int tag;
  const char* cls;  // nullptr: any view
};

// Each row names a view, a set of tags and one class, and is flattened into one case per tag, so
// that a failure can name the exact view and tag. A tag has meaning only within its container: 10
// is a button in main_menu_view and a label in format_view.
std::vector<TagCase> tagCases() {
  std::vector<TagCase> cases;
  auto add = [&](const char* view, std::initializer_list<int> tags, const char* cls) {
    for (int t : tags) cases.push_back({view, t, cls});
  };
  // Home form: current conditions, big temperature, buttons, status display.
  add("main_view", {30, 31, 32, 35, 36, 37, 38, 39, 41, 700, 701, 702, 703, 704, 705, 801, 5000},
      "Label");
  add("main_view", {33, 61, 62, 63, 64, 65, 66}, "ImageView");
  add("main_view", {330, 92, 1000}, "Button");
  add("main_view", {800}, "ActivityIndicator");
  add("main_view", {802}, nullptr);
  // The tool_bar lies inside city_view and has a button with tag 90 as well. This row therefore
  // also fixes the search order: looking up 90 from city_view must reach the detailed box before
  // that button.
  add("city_view", {90}, "DetailedBox");
  add("city_view", {1000, 310, 320}, "Button");
  add("tool_bar", {310, 320, 90}, "Button");
  add("map_view", {66, 1001, 1002, 1003, 1004}, "ImageView");
  add("info_view", {400, 401, 402, 403, 404, 405, 406, 407, 408, 409, 410, 411}, "Label");
  add("info_view", {399}, nullptr);
  add("satellite_view", {899, 914, 930, 950, 960, 970}, "ImageView");
  add("satellite_view", {900, 901, 902, 903, 904, 910, 911, 912, 913}, "Button");
  add("satellite_view", {915, 916, 940, 951, 952}, "Label");
  add("satellite_view", {920}, nullptr);
  // Menu and city lists.
  add("main_menu_view", {10, 11, 12, 13, 14, 15}, "Button");
  add("city_select_view", {20}, "TextField");
  add("city_select_view", {22}, "TableView");
  add("city_select_view", {21, 23, 24, 90}, "Button");
  add("search_city_view", {30}, "TableView");
  add("search_city_view", {31, 32}, "Button");
  // Settings screens.
  add("format_view",
      {10, 12, 13, 20, 22, 23, 30, 32, 33, 40, 42, 43, 50, 55, 56, 57, 58, 60, 65, 66, 67, 68},
      "Label");
  add("format_view", {11, 21, 31, 41, 51, 52, 53, 54, 61, 62, 63, 64}, "ImageView");
  add("format_view", {80}, "Button");
  add("options_view", {10, 12, 13, 20, 22, 23, 30, 32, 33, 40, 42, 43, 50, 52, 53}, "Label");
  add("options_view", {11, 21, 31, 41, 51}, "ImageView");
  add("options_view", {91}, "Button");
  add("satellite_options_view", {10, 12, 13, 20, 22, 23}, "Label");
  add("satellite_options_view", {11, 21}, "ImageView");
  add("satellite_options_view", {52}, "Button");
  add("about_view", {10, 20, 39}, "Label");
  add("about_view", {37, 38}, "Button");
  // Graphs, update notice, tutorial.
  add("forecast", {30, 31, 801}, "Label");
  add("forecast", {200}, "GraphicsBox");
  add("forecast", {40, 1000}, "Button");
  add("forecast", {800}, "ActivityIndicator");
  add("forecast", {802}, nullptr);
  add("update_view", {40, 41}, "Button");
  add("update_view_landscape", {40, 41}, "Button");
  add("hints_view", {10, 20}, "ImageView");
  add("hints_view", {30, 40}, "Label");
  return cases;
}

// Looks each tag up from the container named in the table, the search taking in nested views. The
// null check comes before the class check because className() is called on the result.
TEST_P(InterfaceLayout, EveryTagTheFormsRelyOnExistsWithItsClass) {
  for (const TagCase& c : tagCases()) {
    View* container = named(c.view);
    ASSERT_NE(container, nullptr) << c.view;
    View* v = container->viewWithTag(c.tag);
    ASSERT_NE(v, nullptr) << c.view << " tag " << c.tag;
    if (c.cls) {
      EXPECT_STREQ(v->className(), c.cls) << c.view << " tag " << c.tag;
    }
  }
}

// The same view can be reached by its name and by its tag, and both ways must give the same
// object, not just two views of the same class. Hence the comparison of pointers.
TEST_P(InterfaceLayout, NamedOutletsAreTheTaggedViews) {
  EXPECT_EQ(named("city_view")->viewWithTag(90), named("detailed_box"));
  EXPECT_EQ(named("forecast")->viewWithTag(200), named("graphics_box"));
}

// The texts the interface sets at start-up: the layout holds the same English texts, in the kind
// of view the entry sets (label text, button title or placeholder).
TEST_P(InterfaceLayout, InterfaceTextsStartInEnglish) {
  // Selects which property is read. A tag of the right number on the wrong kind of view is caught
  // as well, because the cast below then gives null.
  enum Kind { Text, Title, Placeholder };
  struct Entry {
    const char* view;
    int tag;
    const char* text;
    Kind kind;
  };
  const Entry entries[] = {
      {"main_view", 700, "Wind", Text},
      {"main_view", 701, "Humidity", Text},
      {"main_view", 702, "Dew Point", Text},
      {"main_view", 703, "Pressure", Text},
      {"main_view", 704, "Bar.Trend", Text},
      {"main_view", 705, "Visibility", Text},
      {"main_menu_view", 10, "City Manager", Title},
      {"main_menu_view", 11, "Format Settings", Title},
      {"main_menu_view", 12, "Main Options", Title},
      {"main_menu_view", 13, "About App", Title},
      {"main_menu_view", 15, "Satellite Options", Title},
      {"main_menu_view", 14, "Back to Home Screen", Title},
      {"format_view", 10, "Time", Text},
      {"format_view", 12, "12 hours", Text},
      {"format_view", 13, "24 hours", Text},
      {"format_view", 20, "Date", Text},
      {"format_view", 22, "Month/Day", Text},
      {"format_view", 23, "Day/Month", Text},
      {"format_view", 30, "Temp.", Text},
      {"format_view", 40, "Distance", Text},
      {"format_view", 42, "km", Text},
      {"format_view", 43, " ml ", Text},
      {"format_view", 50, "Speed", Text},
      {"format_view", 55, "mph", Text},
      {"format_view", 56, "km/h", Text},
      {"format_view", 57, "m/s", Text},
      {"format_view", 58, "knot", Text},
      {"format_view", 60, "Pressure", Text},
      {"format_view", 65, "mb", Text},
      {"format_view", 67, "torr", Text},
      {"format_view", 68, "kPa", Text},
      {"format_view", 80, "Back to menu", Title},
      {"city_select_view", 90, "Use GEO location", Title},
      {"city_select_view", 20, "Enter City Name...", Placeholder},
      {"city_select_view", 21, "Search", Title},
      {"city_select_view", 23, "Delete Selected", Title},
      {"city_select_view", 24, "Done", Title},
      {"search_city_view", 31, "Cancel", Title},
      {"search_city_view", 32, "Done", Title},
      {"about_view", 10, "Version 3.2.6", Text},
      {"about_view", 20, "Developed by Brightloom", Text},
      {"about_view", 37, "Back to menu", Title},
      {"about_view", 39, "Get More Apps!", Text},
      {"options_view", 10, "Sounds", Text},
      {"options_view", 12, "ON", Text},
      {"options_view", 13, "OFF", Text},
      {"options_view", 20, "Main Forecast", Text},
      {"options_view", 22, "48 hours", Text},
      {"options_view", 23, "15 days", Text},
      {"options_view", 30, "Double-Tap", Text},
      {"options_view", 32, "ON", Text},
      {"options_view", 33, "OFF", Text},
      {"options_view", 40, "Tutorial Mode", Text},
      {"options_view", 42, "ON", Text},
      {"options_view", 43, "OFF", Text},
      {"options_view", 50, "Temperature on the icon", Text},
      {"options_view", 52, "ON", Text},
      {"options_view", 53, "OFF", Text},
      {"options_view", 91, "Back to menu", Title},
      {"satellite_options_view", 10, "Global sat.", Text},
      {"satellite_options_view", 20, "Animation auto play", Text},
      {"satellite_options_view", 12, "ON", Text},
      {"satellite_options_view", 13, "OFF", Text},
      {"satellite_options_view", 22, "ON", Text},
      {"satellite_options_view", 23, "OFF", Text},
      {"satellite_options_view", 52, "Back to menu", Title},
      {"info_view", 400, "Local Time", Text},
      {"info_view", 402, "Reporting Station", Text},
      {"info_view", 404, "Sunrise Time", Text},
      {"info_view", 406, "Sunset Time", Text},
      {"info_view", 408, "Latitude", Text},
      {"info_view", 410, "Longitude", Text},
  };
  // Notices a row lost or added by accident, so the number has to change together with the table.
  // Not all labels have a row: tags 32, 33 and 66 of format_view are checked for their class in
  // tagCases but have no text here.
  EXPECT_EQ(std::size(entries), 72u);
  for (const Entry& e : entries) {
    View* v = named(e.view)->viewWithTag(e.tag);
    ASSERT_NE(v, nullptr) << e.view << " " << e.tag;
    std::string actual;
    if (e.kind == Text) {
      // A dynamic cast accepts subclasses too, so a label made by a registered factory would still
      // count as a label.
      auto* label = dynamic_cast<Label*>(v);
      ASSERT_NE(label, nullptr) << e.view << " " << e.tag;
      actual = label->text();
    } else if (e.kind == Title) {
      auto* button = dynamic_cast<Button*>(v);
      ASSERT_NE(button, nullptr) << e.view << " " << e.tag;
      actual = button->title();
    } else {
      auto* field = dynamic_cast<TextField*>(v);
      ASSERT_NE(field, nullptr) << e.view << " " << e.tag;
      actual = field->placeholder();
    }
    // The comparison is exact, blanks included: the distance label " ml " has to keep the space on
    // both sides.
    EXPECT_EQ(actual, e.text) << e.view << " " << e.tag;
  }
}

// Buttons are pictures, or titles in words: a title of symbol characters alone (an arrow, a bar
// sign) is a picture missing. Each button below shows its bundled picture, loaded.
TEST_P(InterfaceLayout, ButtonsShowPicturesRatherThanSymbols) {
  // A button has two separate places for a picture, the image and the background behind it. A
  // picture put in the other one fails, since each case reads just the slot it names.
  enum Slot { Image, Background };
  struct Case {
    const char* view;
    int tag;
    const char* picture;
    Slot slot;
  };
  const Case cases[] = {
      {"main_view", 330, "Button_Info.png", Image},
      {"tool_bar", 310, "Button_Share.png", Image},
      {"tool_bar", 320, "Button_Menu.png", Image},
      {"tool_bar", 90, "Button_Location.png", Image},
      {"tool_bar_landscape", 40, "Button_Share.png", Image},
      {"city_select_view", 90, "Button_Globe.png", Image},
      {"satellite_view", 910, "Button_Previous.png", Background},
      {"satellite_view", 911, "Button_Radar_Play.png", Background},
      {"satellite_view", 912, "Button_Next.png", Background},
      {"satellite_view", 913, "Button_Close.png", Background},
      {"main_view", 92, "Button_Push_Off.png", Background},
  };
  for (const Case& c : cases) {
    ASSERT_NE(named(c.view), nullptr) << c.view;
    auto* button = dynamic_cast<Button*>(named(c.view)->viewWithTag(c.tag));
    ASSERT_NE(button, nullptr) << c.view << " " << c.tag;
    bool image = c.slot == Image;
    EXPECT_EQ(image ? button->imageName() : button->backgroundImageName(), c.picture)
        << c.view << " " << c.tag;
    // The name alone proves little, because a view keeps the name of a picture that could not be
    // loaded. Such a failure is not logged either, so the loaded image has to be checked here.
    EXPECT_NE(image ? button->image() : button->backgroundImage(), nullptr)
        << c.view << " " << c.tag << ": " << c.picture << " is not loaded";
  }

  auto wordless = [](const std::string& title) {
    // An empty title does not count, as a button with a picture needs none. Otherwise one letter
    // or digit is enough: "Done" passes, while ">" is wordless. The cast to unsigned char is
    // needed because isalnum is undefined for negative values, which bytes outside ASCII can have.
    return !title.empty() && std::none_of(title.begin(), title.end(), [](char ch) {
      return std::isalnum(static_cast<unsigned char>(ch));
    });
  };
  // The map holds nested named views as well as top-level ones, so a button inside tool_bar is
  // visited both from there and from city_view. A bad title can therefore be reported more than
  // once.
  for (auto& [name, view] : views) {
    std::function<void(View*)> check = [&](View* v) {
      if (auto* button = dynamic_cast<Button*>(v)) {
        EXPECT_FALSE(wordless(button->title()))
            << name << " tag " << v->tag() << " is titled \"" << button->title() << "\"";
      }
      for (auto& child : v->subviews()) check(child.get());
    };
    check(view.get());
  }
}

// The about screen's mail bar names what it does beside its envelope.
TEST_P(InterfaceLayout, TheMailBarHasAnEnvelopeAndALabel) {
  View* about = named("about_view");
  ASSERT_NE(about, nullptr);
  auto* label = dynamic_cast<Label*>(about->viewWithTag(41));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Contact Support");
  // The bar is reached through its label, so the label has to stay a direct child of the bar,
  // beside the envelope and not in a further view between them.
  View* bar = label->superview();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->frame(), (Rect{15, 237, 292, 40})) << "the support mail area";
  const ImageView* envelope = nullptr;
  // Looks at direct children only and keeps the last picture found, so a second picture added to
  // the bar after the envelope would be the one compared below.
  for (auto& child : bar->subviews())
    if (auto* picture = dynamic_cast<ImageView*>(child.get())) envelope = picture;
  ASSERT_NE(envelope, nullptr);
  EXPECT_EQ(envelope->imageName(), "Button_Mail.png");
  EXPECT_NE(envelope->image(), nullptr);
}

// Adds up the origins of the view and of all its ancestors, the top one included. A view at (10,
// 20) in a parent at (0, 100) comes out at (10, 120). Size is left as it is, and a scroll view's
// offset plays no part.
Rect onScreen(const View* v) {
  Rect r = v->frame();
  for (const View* p = v->superview(); p; p = p->superview()) {
    r.x += p->frame().x;
    r.y += p->frame().y;
  }
  return r;
}

// The edges count as inside, so a view ending exactly at y 480 fits a screen of 480. The small
// tolerance absorbs rounding, since frames may have fractions and are summed over several levels.
bool inside(const Rect& inner, const Rect& outer) {
  const double e = 1e-9;
  return inner.x >= outer.x - e && inner.y >= outer.y - e && inner.maxX() <= outer.maxX() + e &&
         inner.maxY() <= outer.maxY() + e;
}

TEST_P(InterfaceLayout, EveryVisibleViewLiesOnItsScreen) {
  const double h = GetParam();
  // These two are laid out for the turned device, so their width is the screen height: 480 by 320
  // or 568 by 320.
  const std::set<std::string> landscape = {"forecast", "update_view_landscape"};
  // Views listed here must match the screen exactly. Top-level views in neither set, such as small
  // panels, just have to lie within the portrait screen.
  const std::set<std::string> full_screen = {
      "context_view",     "city_view",   "main_menu_view", "city_select_view",
      "search_city_view", "format_view", "options_view",   "satellite_options_view",
      "about_view",       "update_view", "hints_view",     "empty_view",
      "detailed_big_box"};
  for (auto& [name, view] : views) {
    if (view->superview()) continue;  // checked with its form
    Rect screen = landscape.count(name) ? Rect{0, 0, h, 320} : Rect{0, 0, 320, h};
    // Has to come before the comparison below. The tutorial view is in the full_screen set too, so
    // on the tall screen it is still expected to be exactly 320 by 480.
    if (name == "hints_view") screen = {0, 0, 320, 480};  // the overlay is placed by the code
    if (full_screen.count(name) || landscape.count(name)) {
      EXPECT_EQ(view->frame(), screen) << name;
    }
    std::function<void(View*)> check = [&](View* v) {
      // Skips the whole subtree, because what lies in a hidden view is not seen, whatever its own
      // flag says.
      if (v->isHidden()) return;
      EXPECT_TRUE(inside(onScreen(v), screen))
          << name << ": " << v->className() << " tag " << v->tag() << " " << v->name();
      // Comes after the check above, so the scroll view's own frame is still tested and just its
      // content is left out.
      if (dynamic_cast<ScrollView*>(v)) return;  // content may be larger than the screen
      for (auto& c : v->subviews()) check(c.get());
    };
    check(view.get());
  }
}

// The centre of `v` in the coordinates of its ancestor `root`.
Point centreIn(const View* v, const View* root) {
  // Starts from the centre in the direct parent's coordinates and adds the origin of each view up
  // to, but not including, root. A frame of {10, 20, 40, 30} has its centre at (30, 35); inside a
  // panel at (100, 200) within root this becomes (130, 235).
  Point c{v->frame().x + v->frame().width / 2, v->frame().y + v->frame().height / 2};
  for (const View* p = v->superview(); p && p != root; p = p->superview()) {
    c.x += p->frame().x;
    c.y += p->frame().y;
  }
  return c;
}

// Controls the forms find by touch rectangle, or whose rectangle the code fixes, must lie where
// the rectangle is: the centre of the element inside the rectangle of the screen height, in the
// coordinates of the view that receives the touch.
TEST_P(InterfaceLayout, ControlsLieInsideTheirTouchRectangles) {
  // The container and the root differ where a form receives touches for a view inside it. Tag 30
  // is looked up in main_view, for example, but its rectangle is in the coordinates of city_view.
  struct Case {
    const char* container;  // where the tag is looked up
    int tag;
    const char* root;  // whose coordinates the rectangles are in
    Rect r480;
    Rect r568;
  };
  // Neighbouring rectangles touch, which is why the position matters: tag 52 of format_view covers
  // x from 164 to 214 and tag 53 starts at 214, so a picture moved too far would lie in the next
  // choice's area. Several tags may also share one rectangle, as 30 and 330 of main_view do.
  const Case cases[] = {
      {"format_view", 11, "format_view", {111, 17, 209, 49}, {104, 20, 218, 50}},
      {"format_view", 21, "format_view", {111, 69, 209, 49}, {104, 81, 218, 50}},
      {"format_view", 31, "format_view", {111, 162, 209, 49}, {104, 195, 218, 50}},
      {"format_view", 41, "format_view", {111, 214, 209, 49}, {104, 258, 218, 50}},
      {"format_view", 51, "format_view", {109, 265, 55, 50}, {111, 320, 53, 50}},
      {"format_view", 52, "format_view", {164, 265, 50, 50}, {164, 320, 50, 50}},
      {"format_view", 53, "format_view", {214, 265, 50, 50}, {214, 320, 50, 50}},
      {"format_view", 54, "format_view", {264, 265, 55, 50}, {264, 320, 53, 50}},
      {"format_view", 61, "format_view", {109, 317, 55, 50}, {111, 382, 53, 50}},
      {"format_view", 62, "format_view", {164, 317, 50, 58}, {164, 382, 50, 58}},
      {"format_view", 63, "format_view", {214, 317, 50, 50}, {214, 382, 50, 50}},
      {"format_view", 64, "format_view", {264, 317, 55, 50}, {264, 382, 53, 50}},
      {"options_view", 11, "options_view", {109, 43, 211, 50}, {109, 52, 211, 50}},
      {"options_view", 21, "options_view", {109, 113, 211, 50}, {109, 137, 211, 50}},
      {"options_view", 31, "options_view", {109, 183, 211, 50}, {109, 221, 211, 50}},
      {"options_view", 41, "options_view", {109, 253, 211, 50}, {109, 305, 211, 50}},
      {"options_view", 51, "options_view", {109, 323, 211, 50}, {109, 390, 211, 50}},
      {"satellite_options_view",
       11,
       "satellite_options_view",
       {109, 102, 211, 49},
       {109, 121, 211, 49}},
      {"satellite_options_view",
       21,
       "satellite_options_view",
       {109, 177, 211, 49},
       {109, 212, 211, 49}},
      {"satellite_view", 914, "satellite_view", {0, 223, 320, 42}, {0, 223, 320, 42}},
      {"city_select_view", 21, "city_select_view", {200, 18, 120, 52}, {200, 18, 120, 52}},
      // Tutorial touch rectangles over the home form: the detailed box, the "i" line and the
      // location button.
      {"city_view", 90, "city_view", {8, 232, 144, 158}, {8, 232, 144, 158}},
      {"main_view", 30, "city_view", {0, 8, 160, 52}, {0, 8, 160, 52}},
      {"main_view", 330, "city_view", {0, 8, 160, 52}, {0, 8, 160, 52}},
      {"tool_bar", 90, "city_view", {280, 0, 40, 50}, {280, 0, 40, 50}},
  };
  for (const Case& c : cases) {
    View* container = named(c.container);
    ASSERT_NE(container, nullptr) << c.container;
    View* v = container->viewWithTag(c.tag);
    ASSERT_NE(v, nullptr) << c.container << " " << c.tag;
    Point centre = centreIn(v, named(c.root));
    // Tests the centre, not the whole frame, so a control may reach beyond its rectangle.
    EXPECT_TRUE(CGRectContainsPoint(tall() ? c.r568 : c.r480, centre))
        << c.container << " " << c.tag << " centre " << centre.x << "," << centre.y;
  }
  // The carousels lie on the areas the touch code gives them.
  EXPECT_EQ(named("bottom_view")->frame(),
            (tall() ? Rect{0, 501, 320, 64} : Rect{0, 416, 320, 64}));
  // One frame serves both screens: with the device turned, the extra height of the tall screen
  // becomes width, and the strip's own length stays 320.
  EXPECT_EQ(named("left_view")->frame(), (Rect{0, 0, 64, 320}));
}

TEST_P(InterfaceLayout, TallScreenFramesMatchTheFormSwitch) {
  // On the short screen it is enough that the plain picture was kept. The frames below belong to
  // the tall variant and would not hold there.
  if (!tall()) {
    EXPECT_EQ(static_cast<ImageView*>(named("back"))->imageName(), "Back.png");
    return;
  }
  EXPECT_EQ(static_cast<ImageView*>(named("back"))->imageName(), "Back-568h@2x.png");
  EXPECT_EQ(named("detailed_box")->frame(), (Rect{6, 210, 150, 258}));
  // The shadow overlaps the end of the box: the box runs from y 210 to 468 and the shadow from 448
  // to 471. Moving one of them means moving the other.
  EXPECT_EQ(named("shadow_bottom")->frame(), (Rect{4, 448, 153, 23}));
  EXPECT_EQ(static_cast<ImageView*>(named("graphics_back"))->imageName(),
            "Back_Landscape-568h@2x.png");
  EXPECT_EQ(named("graphics_back")->frame(), (Rect{0, 0, 568, 320}));
}

// Both labels use tag 801, each within its own form. From the short to the tall screen they move
// by 85 points, 393 to 478 down on the home form and 340 to 425 across on the graphs, and not by
// the full 88 that the screen gains.
TEST_P(InterfaceLayout, StatusLabelsStartWhereTheStatusDisplayPutsThem) {
  Rect home = named("main_view")->viewWithTag(801)->frame();
  Rect other = named("forecast")->viewWithTag(801)->frame();
  EXPECT_EQ(home, (tall() ? Rect{2, 478, 157, 17} : Rect{2, 393, 157, 17}));
  EXPECT_EQ(other, (tall() ? Rect{425, 26, 138, 17} : Rect{340, 26, 138, 17}));
}

// Runs each test of the suite once per screen height, with the height in the test's name. The
// value is used directly as the height of the application's screen, and tall() recognises exactly
// 568.
INSTANTIATE_TEST_SUITE_P(Screens, InterfaceLayout, ::testing::Values(480, 568),
                         ::testing::PrintToStringParamName());

// ---- The loader on damaged input ------------------------------------------------------------

class LayoutLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    EventLog::shared().setQuiet(true);
    EventLog::shared().take();
  }
  void TearDown() override { EventLog::shared().setQuiet(false); }

  // A short screen by default, so attributes ending in _568 have no effect unless a test creates a
  // tall application itself.
  Application app{std::make_unique<VirtualClock>(0), 480, 1};
};

TEST_F(LayoutLoader, MalformedXmlAnswersNothingAndSaysWhere) {
  const char* texts[] = {
      "<layout><View name=\"a\"></layout>",
      "<layout><View name=\"a\" frame=\"0 0 1 1\"/>",
      "not xml at all",
      "",
      "<layout>\n<Label name=\"a\" text=\"unterminated/>\n</layout>",
  };
  for (const char* text : texts) {
    // Loading is all or nothing. The second text contains a complete view before its missing end
    // tag, and even that view is not answered.
    EXPECT_TRUE(Layout::loadText(text, "broken.xml").empty()) << text;
    auto lines = takeLogLines();
    // One line per text, however the parser gave up. The assertion also protects the subscript on
    // the next line.
    ASSERT_EQ(lines.size(), 1u) << text;
    EXPECT_NE(lines[0].find("broken.xml"), std::string::npos) << lines[0];
  }
}

// This text is well-formed XML, so it passes the parser and is refused for its root element. That,
// too, costs exactly one log line.
TEST_F(LayoutLoader, AnotherRootElementAnswersNothing) {
  EXPECT_TRUE(Layout::loadText("<views><View name=\"a\"/></views>", "t.xml").empty());
  EXPECT_EQ(takeLogLines().size(), 1u);
}

TEST_F(LayoutLoader, MissingOrRefusedFilesAnswerNothing) {
  // The second name would lead back to the real Interface file if it were simply joined to the
  // layout folder. An empty answer therefore shows that the name itself is refused, not that a
  // file was missing.
  for (const char* name : {"No_Such_Layout", "../layout/Interface", "", "a/b"}) {
    EXPECT_TRUE(Layout::load(name).empty()) << name;
    EXPECT_EQ(takeLogLines().size(), 1u) << name;
  }
}

TEST_F(LayoutLoader, ReadsTheFileOfTheResourceFolder) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time from sharing, and deleting, one another's
  // folder.
  fs::path dir = fs::temp_directory_path() / ("cirrodyne-layout-" + std::to_string(::getpid()));
  fs::create_directories(dir / "layout");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the loader opens the file.
  std::ofstream(dir / "layout" / "Small.xml") << "<layout><View name=\"only\" tag=\"7\"/></layout>";
  std::string saved = config().resource_dir;
  config().resource_dir = dir.string();
  Views views = Layout::load("Small");
  // The configuration is shared, so it is put back, and the folder removed, before the first
  // assertion. A failing assertion leaves the test at once and would otherwise leave later tests
  // reading from a folder that is gone.
  config().resource_dir = saved;
  fs::remove_all(dir);
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views["only"]->tag(), 7);
}

// There are two different fallbacks. An unknown class falls back to the element's own kind, so the
// Label stays a label with its text, while an unknown element becomes a plain View that still
// takes its name and tag. Each is logged once.
TEST_F(LayoutLoader, UnknownClassesAndElementsStillMakeViews) {
  Views views = Layout::loadText(
      "<layout>"
      "<Label name=\"a\" class=\"Not_Registered\" text=\"kept\"/>"
      "<Gauge name=\"b\" tag=\"3\"/>"
      "</layout>",
      "t.xml");
  ASSERT_EQ(views.size(), 2u);
  auto* label = dynamic_cast<Label*>(views["a"].get());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "kept");
  EXPECT_STREQ(views["b"]->className(), "View");
  EXPECT_EQ(views["b"]->tag(), 3);
  EXPECT_EQ(takeLogLines().size(), 2u);
}

TEST_F(LayoutLoader, ARegisteredClassIsMadeByItsFactory) {
  Layout::registerClass("Test_Panel",
                        [] { return std::make_shared<StandIn<Label>>("Test_Panel"); });
  // A factory may answer an empty pointer. The loader then builds the element's own class, just as
  // for an unknown one, and the test expects a line in the log for it.
  Layout::registerClass("Test_Nothing", [] { return std::shared_ptr<View>(); });
  Views views = Layout::loadText(
      "<layout><Label name=\"p\" class=\"Test_Panel\" text=\"hi\"/>"
      "<ImageView name=\"n\" class=\"Test_Nothing\"/></layout>",
      "t.xml");
  EXPECT_STREQ(views["p"]->className(), "Test_Panel");
  EXPECT_EQ(static_cast<Label*>(views["p"].get())->text(), "hi");  // label attributes apply
  EXPECT_STREQ(views["n"]->className(), "ImageView");              // a factory that fails
  EXPECT_EQ(takeLogLines().size(), 1u);
}

// A missing picture is not an error to the loader: the view is made, remembers the name, has no
// image and leaves the log empty.
TEST_F(LayoutLoader, AMissingPictureLeavesTheViewEmpty) {
  Views views = Layout::loadText(
      "<layout><ImageView name=\"i\" picture=\"No_Such_Picture.png\"/>"
      "<Button name=\"b\" background_picture=\"No_Such_Picture.png\" image=\"Nor_This.png\"/>"
      "<ImageView name=\"real\" picture=\"Back.png\"/></layout>",
      "t.xml");
  auto* image = static_cast<ImageView*>(views["i"].get());
  EXPECT_EQ(image->image(), nullptr);
  EXPECT_EQ(image->imageName(), "No_Such_Picture.png");
  auto* button = static_cast<Button*>(views["b"].get());
  EXPECT_EQ(button->backgroundImage(), nullptr);
  EXPECT_EQ(button->image(), nullptr);
  // The control case: a bundled picture does load under the same conditions, so the nulls above
  // are due to the missing files and not to loading in general.
  EXPECT_NE(static_cast<ImageView*>(views["real"].get())->image(), nullptr);
  EXPECT_TRUE(takeLogLines().empty());
}

TEST_F(LayoutLoader, BadAttributesAreLoggedAndSkipped) {
  // Each entry breaks one rule: three numbers instead of four, a negative width, an alpha above 1,
  // a font without a size or with size 0. The last two are an unknown spelling of color and an
  // attribute that belongs to another kind of view.
  const char* bad[] = {"frame=\"1 2 3\"",
                       "frame=\"0 0 -5 10\"",
                       "frame=\"a b c d\"",
                       "tag=\"x\"",
                       "tag=\"\"",
                       "alpha=\"2\"",
                       "hidden=\"maybe\"",
                       "background=\"#12\"",
                       "background=\"#gg0000\"",
                       "font=\"Helvetica\"",
                       "font=\"Helvetica 0\"",
                       "align=\"5\"",
                       "lines=\"-1\"",
                       "shadow_offset=\"1\"",
                       "min_size=\"big\"",
                       "colour=\"white\"",
                       "placeholder=\"x\""};
  for (const char* attribute : bad) {
    // One bad attribute at a time is added to an otherwise good label, so the single log line can
    // come from nothing else. In the two tag cases the element carries tag twice, and a view is
    // still expected, so the parser has to let a repeated attribute through.
    std::string text =
        std::string("<layout><Label name=\"l\" tag=\"4\" text=\"ok\" ") + attribute + "/></layout>";
    Views views = Layout::loadText(text, "t.xml");
    ASSERT_EQ(views.size(), 1u) << attribute;
    auto* label = static_cast<Label*>(views["l"].get());
    EXPECT_EQ(label->text(), "ok") << attribute;  // the rest still applies
    EXPECT_EQ(takeLogLines().size(), 1u) << attribute;
  }
}

// Covers the accepted spellings in one text: numbers separated by blanks or a comma, truth values
// as yes, true, 1 or false, colours as words or hex digits, and fractions in frames and font
// sizes.
TEST_F(LayoutLoader, ValuesAreReadAsWritten) {
  Views views = Layout::loadText(
      "<layout>"
      "<View name=\"v\" tag=\"-3\" frame=\"1.5, 2 30 40\" hidden=\"yes\" alpha=\"0.25\""
      " background=\"#ff800080\" clips=\"true\" interaction=\"false\">"
      "  <Label name=\"l\" text=\"a&#10;b\" font=\"Helvetica-Bold 13.5\" color=\"#00ff00\" "
      "align=\"2\""
      "   shadow=\"black\" shadow_offset=\"1 2\" shrink=\"1\" min_size=\"9\" lines=\"0\"/>"
      "</View>"
      "<TableView name=\"t\" frame=\"0 0 320 200\" row_height=\"53\" paging=\"true\"/>"
      "<ScrollView name=\"s\" frame=\"0 0 100 100\" content_size=\"300 673\"/>"
      "<TextField name=\"f\" placeholder=\"P\" color=\"white\" font=\"Helvetica 17\""
      " shrink=\"true\" min_size=\"12\"/>"
      "<Button name=\"b\" title=\"Delete\" shrink=\"yes\" min_size=\"11.5\"/>"
      "<ActivityIndicator name=\"a\" large=\"true\" hides_when_stopped=\"false\"/>"
      "</layout>",
      "t.xml");
  EXPECT_TRUE(takeLogLines().empty());
  View* v = views["v"].get();
  EXPECT_EQ(v->tag(), -3);
  EXPECT_EQ(v->frame(), (Rect{1.5, 2, 30, 40}));
  EXPECT_TRUE(v->isHidden());
  EXPECT_DOUBLE_EQ(v->alpha(), 0.25);
  // Fixes the order of the eight hex digits as red, green, blue, alpha. In #ff800080 the second
  // and fourth pairs are 80, which is 128 of 255. Read with alpha first, green would be 0 and
  // alpha 1.
  EXPECT_NEAR(v->backgroundColor().g, 128 / 255.0, 1e-9);
  EXPECT_NEAR(v->backgroundColor().a, 128 / 255.0, 1e-9);
  EXPECT_TRUE(v->clipsToBounds());
  EXPECT_FALSE(v->isUserInteractionEnabled());
  auto* l = static_cast<Label*>(views["l"].get());
  // A nested view with a name gets its own entry in the answer and is still attached to its
  // parent.
  EXPECT_EQ(l->superview(), v);
  // The line break is written as a character reference because XML turns a raw line break inside
  // an attribute into a space.
  EXPECT_EQ(l->text(), "a\nb");
  EXPECT_EQ(l->font(), (Font{"Helvetica-Bold", 13.5}));
  // Six hex digits leave out the alpha, which then counts as fully opaque.
  EXPECT_EQ(l->textColor(), Color::rgba(0, 1, 0, 1));
  EXPECT_EQ(l->textAlignment(), 2);
  EXPECT_EQ(l->shadowColor(), Color::black());
  EXPECT_EQ(l->shadowOffset(), (Size{1, 2}));
  EXPECT_TRUE(l->adjustsFontSizeToFitWidth());
  EXPECT_EQ(l->minimumFontSize(), 9);
  // Zero is a valid number of lines, whereas the test of bad attributes expects -1 to be refused.
  EXPECT_EQ(l->numberOfLines(), 0);
  auto* t = static_cast<TableView*>(views["t"].get());
  EXPECT_EQ(t->rowHeight(), 53);
  EXPECT_TRUE(t->isPagingEnabled());
  EXPECT_EQ(static_cast<ScrollView*>(views["s"].get())->contentSize(), (Size{300, 673}));
  auto* f = static_cast<TextField*>(views["f"].get());
  EXPECT_EQ(f->placeholder(), "P");
  EXPECT_EQ(f->textColor(), Color::white());
  EXPECT_TRUE(f->adjustsFontSizeToFitWidth());
  EXPECT_EQ(f->minimumFontSize(), 12);
  auto* b = static_cast<Button*>(views["b"].get());
  EXPECT_TRUE(b->adjustsFontSizeToFitWidth());
  EXPECT_EQ(b->minimumFontSize(), 11.5);
  auto* a = static_cast<ActivityIndicator*>(views["a"].get());
  EXPECT_TRUE(a->large());
  EXPECT_FALSE(a->hidesWhenStopped());
}

TEST_F(LayoutLoader, TallVariantsApplyOnlyOnTheTallScreen) {
  const char* text =
      "<layout><ImageView name=\"i\" frame=\"0 0 320 480\" frame_568=\"0 0 320 568\""
      " picture=\"Back.png\" picture_568=\"Back-568h@2x.png\" tag_568=\"9\"/></layout>";
  Views short_views = Layout::loadText(text, "t.xml");
  EXPECT_EQ(short_views["i"]->frame(), (Rect{0, 0, 320, 480}));
  EXPECT_EQ(static_cast<ImageView*>(short_views["i"].get())->imageName(), "Back.png");
  // The element has no plain tag, so on the short screen it keeps the default 0, and the tall
  // variant is passed over without a log line.
  EXPECT_EQ(short_views["i"]->tag(), 0);
  {
    // The loader goes by the application created last, so the same text now gives the tall values.
    // The inner block ends this second application, after its views, before the rest of the test
    // continues under the fixture's own.
    Application tall_app{std::make_unique<VirtualClock>(0), 568, 1};
    Views tall_views = Layout::loadText(text, "t.xml");
    EXPECT_EQ(tall_views["i"]->frame(), (Rect{0, 0, 320, 568}));
    EXPECT_EQ(static_cast<ImageView*>(tall_views["i"].get())->imageName(), "Back-568h@2x.png");
    EXPECT_EQ(tall_views["i"]->tag(), 9);
  }
  EXPECT_TRUE(takeLogLines().empty());
}

// Two rules: a name used twice stands for the first view in document order, and a top-level view
// without a name is not answered, as nothing could refer to it.
TEST_F(LayoutLoader, NamesAreAnsweredOnceAndTopLevelViewsNeedOne) {
  Views views = Layout::loadText(
      "<layout>"
      "<View name=\"a\"><View name=\"inner\" tag=\"1\"/><View name=\"inner\" tag=\"2\"/></View>"
      "<View tag=\"5\"/>"
      "</layout>",
      "t.xml");
  EXPECT_EQ(views.size(), 2u);
  EXPECT_EQ(views["inner"]->tag(), 1);
  EXPECT_EQ(views["a"]->subviews().size(), 2u);  // the second one is still built
  // One line for the repeated name and one for the nameless top-level view.
  EXPECT_EQ(takeLogLines().size(), 2u);
}

}  // namespace
