// The buttons of the forms click when they are tapped, unless the sounds are off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Interface.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Log.h"
#include "support/App_Test.h"

namespace {

using platform::View;

class ButtonSoundTest : public App_Test {
 protected:
  std::vector<std::string> Sounds() {
    std::vector<std::string> out;
    for (const auto& e : platform::EventLog::shared().take())
      if (e.kind == "sound") out.push_back(e.detail);
    return out;
  }

  // A person's tap at the centre of the button, through the touch path.
  void Tap(View* view) {
    platform::Point o = view->originOnScreen();
    platform::Point p{o.x + view->frame().width / 2, o.y + view->frame().height / 2};
    app_->touchDown(p);
    app_->touchUp(p);
  }
};

TEST_F(ButtonSoundTest, NavigationButtonsClickUnlessSoundsAreOff) {
  struct Case {
    int form;
    Interface::ViewField view;
    int tag;
  };
  const Case cases[] = {
      {Form_Home, &Interface::tool_bar, 320},
      {Form_Menu, &Interface::main_menu_view, 10},
      {Form_Menu, &Interface::main_menu_view, 11},
      {Form_Menu, &Interface::main_menu_view, 12},
      {Form_Menu, &Interface::main_menu_view, 13},
      {Form_Menu, &Interface::main_menu_view, 14},
      {Form_Menu, &Interface::main_menu_view, 15},
      {Form_City_List, &Interface::city_select_view, 24},
      {Form_Search_Results, &Interface::search_city_view, 31},
      {Form_Format_Settings, &Interface::format_view, 80},
      {Form_Options, &Interface::options_view, 91},
      {Form_About, &Interface::about_view, 37},
      {Form_Satellite_Options, &Interface::satellite_options_view, 52},
  };
  Interface& iface = Launch_App(480, 1, 1765000000);
  app_->loop().runFor(1);
  Remove_Alerts();
  for (int sounds : {0, 1})
    for (const Case& c : cases) {
      iface.settings.sounds = sounds;
      iface.Goto_Form(c.form, 0);
      app_->loop().runFor(1);
      Sounds();
      auto* button = (iface.*c.view)->viewWithTag<platform::Button>(c.tag);
      ASSERT_NE(button, nullptr) << c.tag;
      Tap(button);
      app_->loop().runFor(1);
      std::vector<std::string> expected;
      if (sounds == 0) expected.push_back("Click.aif");
      EXPECT_EQ(Sounds(), expected) << "form " << c.form << ", button " << c.tag;
    }
}

}  // namespace
