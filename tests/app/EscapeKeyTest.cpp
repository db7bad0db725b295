// Escape on the desktop: back from every form that has a back button, the keyboard closed first,
// and nothing on the home form with nothing open over it.
#include <functional>

#include "AppFixture.h"
#include "app/Globals.h"
#include "data/Cities.h"
#include "details/DetailedBox.h"
#include "home/Main_Form.h"
#include "platform/AlertView.h"
#include "platform/TextField.h"

namespace {

// One row of the walk: the form on which Escape is pressed and the form that must be active a
// second later. The home row has the same form in both places, since there is nothing to go back
// to.
struct Back_Case {
  const char* name;
  int form;
  int back_to;
};

TEST_F(AppTest, EscapeGoesBackThroughTheFormsBackButton) {
  const Back_Case cases[] = {
      {"menu", Form_Menu, Form_Home},
      {"city list", Form_City_List, Form_Menu},
      {"search results", Form_Search_Results, Form_City_List},
      {"formats", Form_Format_Settings, Form_Menu},
      {"about", Form_About, Form_Menu},
      {"options", Form_Options, Form_Menu},
      {"satellite options", Form_Satellite_Options, Form_Menu},
      {"home", Form_Home, Form_Home},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Interface& iface = Start();
    Remove_Alerts();
    iface.settings.show_tutorial = 0;
    ASSERT_GE(iface.cities->City_Count(), 1);
    iface.Goto_Form(c.form, 0);
    app().loop().runFor(1);
    Remove_Alerts();
    app().keyEscape();
    app().loop().runFor(1);
    EXPECT_EQ(iface.settings.active_form, c.back_to);
  }
}

// Two presses with one job each: the first closes the alert and leaves the menu where it is, the
// second goes back to the home form.
TEST_F(AppTest, EscapeAnswersTheAlertBeforeItGoesBack) {
  Interface& iface = Start();
  Remove_Alerts();
  iface.Goto_Form(Form_Menu, 0);
  app().loop().runFor(1);
  Remove_Alerts();
  platform::AlertView::show("Question", "", nullptr, "No", {"Yes"});
  app().keyEscape();
  // Checked without running the loop, so the alert must be gone by the time keyEscape returns.
  EXPECT_EQ(app().topAlert(), nullptr);
  EXPECT_EQ(iface.settings.active_form, Form_Menu);
  app().keyEscape();
  app().loop().runFor(1);
  EXPECT_EQ(iface.settings.active_form, Form_Home);
}

TEST_F(AppTest, EscapeClosesTheKeyboardBeforeTheCityList) {
  Interface& iface = Start();
  Remove_Alerts();
  iface.Goto_Form(Form_City_List, 0);
  app().loop().runFor(1);
  Remove_Alerts();
  // A list view that does not exist gives a null field, which the assertion below reports instead
  // of a crash.
  auto* field = iface.city_select_view
                    ? iface.city_select_view->viewWithTag<platform::TextField>(Tag_Search_Field)
                    : nullptr;
  ASSERT_NE(field, nullptr);
  field->becomeFirstResponder();
  // Without the focus in the field the first Escape would have no keyboard to close, and the test
  // would prove nothing about the order.
  ASSERT_EQ(app().firstResponder(), field);
  app().keyEscape();
  EXPECT_EQ(app().firstResponder(), nullptr);
  EXPECT_EQ(iface.settings.active_form, Form_City_List);
  app().keyEscape();
  app().loop().runFor(1);
  EXPECT_EQ(iface.settings.active_form, Form_Menu);
}

}  // namespace

namespace {

TEST_F(AppTest, EscapeClosesWhatIsOpenOverTheHomeForm) {
  struct Overlay {
    const char* name;
    std::function<void(Interface&)> open;
    int sub_form;
  };
  const Overlay overlays[] = {
      {"city information", [](Interface& i) { i.Open_City_Info(); }, Sub_Info_Box},
      {"satellite viewer", [](Interface& i) { i.main_form->Open_Satellite(); }, Sub_Satellite},
      {"enlarged detailed box", [](Interface&) { the_detailed_box()->touchProcess(); },
       Sub_Detail_Enlarged},
  };
  for (const auto& o : overlays) {
    SCOPED_TRACE(o.name);
    Interface& iface = Start();
    Remove_Alerts();
    // The tutorial is switched off both in the settings and in the running state, so that Escape
    // has only the overlay to deal with.
    iface.settings.show_tutorial = 0;
    iface.tutorial_mode = false;
    o.open(iface);
    app().loop().runFor(1);
    Remove_Alerts();
    // An overlay that never opened would pass the checks below, because Sub_None on the home form
    // is also the state they expect at the end.
    ASSERT_EQ(iface.sub_form, o.sub_form);
    app().keyEscape();
    app().loop().runFor(1);
    EXPECT_EQ(iface.sub_form, Sub_None);
    EXPECT_EQ(iface.settings.active_form, Form_Home);
  }
}

}  // namespace
