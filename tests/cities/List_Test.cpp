// The city list screen: its rows, the marks, the deletions and the keyboard.
#include <gtest/gtest.h>

#include "Cities_Fixture.h"
#include "platform/Button.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/TextField.h"

namespace {

// Drives the city list screen through its table callbacks, row buttons and touches, then checks
// both what the rows show and what the city list and settings hold. SetUp leaves five cities and
// an open screen, so row numbers equal list indexes 0 to 4 until a test moves or deletes
// something. Tests read the outcome through Codes, which gives the order of the list, and
// Row_View, which finds one view inside a row. Deletions shift the later cities up, so stored
// indexes such as home_city are followed as well.
class CityListTest : public CitiesTest {
 protected:
  void SetUp() override {
    CitiesTest::SetUp();
    // New York, Moscow, A, B, C.
    for (const char* code : {"A", "B", "C"})
      iface().cities->Add_New_City(std::string("City ") + code, "", "USA", code, "1", "2", false);
    iface().Goto_Form(Form_City_List, 0);
    table_ = Table(iface().city_select_view, Tag_City_Table);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use table_ without
    // checking it again.
    ASSERT_NE(table_, nullptr);
  }

  std::vector<std::string> Codes() {
    std::vector<std::string> codes;
    // An index without a code becomes "?", so a gap shows up in the compared list instead of
    // throwing.
    for (int i = 0; i < iface().cities->City_Count(); ++i)
      codes.push_back(iface().cities->Code(i).value_or("?"));
    return codes;
  }

  // Asks the table for the cell on each call, so a row rebuilt after a tap is seen in its new
  // state. Callers cast the result with static_cast, which checks nothing, so the tag must belong
  // to the type they name.
  platform::View* Row_View(int row, int tag) {
    platform::TableViewCell* cell = table_->cellForRowAtIndexPath({0, row});
    return cell ? cell->contentView()->viewWithTag(tag) : nullptr;
  }

  platform::TableView* table_ = nullptr;
};

TEST_F(CityListTest, RowsShowTheCityTextFlagAndMark) {
  EXPECT_EQ(table_->numberOfRows(), 5);
  EXPECT_TRUE(table_->isEditing());
  auto text = [&](int row) {
    return static_cast<platform::Label*>(Row_View(row, City_Select::Tag_Row_Text))->text();
  };
  // The trailing space is part of the text. An empty state drops out together with its comma, as
  // Moscow shows.
  EXPECT_EQ(text(0), "New York, NY, USA ");
  EXPECT_EQ(text(1), "Moscow, Russia ");
  auto* flag = static_cast<platform::ImageView*>(Row_View(1, City_Select::Tag_Row_Flag));
  EXPECT_EQ(flag->imageName(), "Russia(RU).png");
  auto* mark = Row_View(2, City_Select::Tag_Row_Mark);
  EXPECT_TRUE(mark->isHidden());

  // A tap marks the row, a second one takes the mark off again.
  iface().city_select->tableViewDidSelectRowAtIndexPath(table_, {0, 2});
  EXPECT_EQ(iface().cities->Get_Param(2, "selected"), platform::Value(true));
  EXPECT_FALSE(Row_View(2, City_Select::Tag_Row_Mark)->isHidden());
  iface().city_select->tableViewDidSelectRowAtIndexPath(table_, {0, 2});
  EXPECT_EQ(iface().cities->Get_Param(2, "selected"), platform::Value(false));
  EXPECT_TRUE(Row_View(2, City_Select::Tag_Row_Mark)->isHidden());
}

TEST_F(CityListTest, MovingARowMovesTheCityAndRestartsTheCarousel) {
  // The strip is attached with 3 first, so the 0 expected after the move is not simply the value
  // passed in.
  iface().bottom_panel->Attach_Flags_Bottom(3, iface().bottom_view.get());
  iface().city_select->tableViewMoveRowAtIndexPath(table_, {0, 0}, {0, 2});
  EXPECT_EQ(Codes(), (std::vector<std::string>{"74456", "A", "24384", "B", "C"}));
  EXPECT_EQ(iface().bottom_panel->Get_Current_Index(), 0);
}

TEST_F(CityListTest, TheRowButtonDeletesItsCityAndKeepsTheHomeCity) {
  iface().notifications->is_enabled = true;
  iface().settings.home_city = 3;  // B
  auto* remove = static_cast<platform::Button*>(Row_View(1, City_Select::Tag_Row_Delete));
  ASSERT_NE(remove, nullptr);
  remove->sendAction();
  EXPECT_EQ(Codes(), (std::vector<std::string>{"24384", "A", "B", "C"}));
  EXPECT_EQ(table_->numberOfRows(), 4);
  // Moscow at index 1 went, so B moved from 3 to 2 and home_city has to follow it.
  EXPECT_EQ(iface().settings.home_city, 2);
  EXPECT_EQ(iface().settings.current_city, 0);
}

TEST_F(CityListTest, DeletingTheHomeCityRegistersTheCityShownInstead) {
  iface().notifications->is_enabled = true;
  iface().settings.home_city = 0;
  static_cast<platform::Button*>(Row_View(0, City_Select::Tag_Row_Delete))->sendAction();
  // With its city gone, the home index is cleared rather than passed on to the city that now has
  // index 0.
  EXPECT_EQ(iface().settings.home_city, Cities::No_Index);
  EXPECT_FALSE(iface().notifications->is_enabled);
  EXPECT_EQ(iface().notifications->overlay.Text(), "Registering...");
}

TEST_F(CityListTest, TheMarkedCitiesGoTogetherAfterTheQuestion) {
  iface().notifications->is_enabled = true;
  iface().settings.home_city = 3;  // B
  iface().city_select->tableViewDidSelectRowAtIndexPath(table_, {0, 1});
  iface().city_select->tableViewDidSelectRowAtIndexPath(table_, {0, 2});
  iface().city_select->tableViewDidSelectRowAtIndexPath(table_, {0, 4});
  // The second tap takes the mark off row 4 again, so C must survive the deletion.
  iface().city_select->tableViewDidSelectRowAtIndexPath(table_, {0, 4});
  Close_Alerts();
  iface().city_select->Delete_Confirmation();
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(Top()->title(), "Delete confirmation");
  EXPECT_EQ(Top()->message(), "Remove selected cities. Are you sure?");
  Top()->press(0);
  // Button 0 declines: nothing is deleted, and the marks stay for the second question below.
  EXPECT_EQ(iface().cities->City_Count(), 5);

  iface().city_select->Delete_Confirmation();
  Top()->press(1);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"24384", "B", "C"}));
  for (const auto& record : iface().cities->city()) EXPECT_FALSE(record->has("selected"));
  EXPECT_EQ(table_->numberOfRows(), 3);
  // Two marked cities stood before B, so its index drops from 3 to 1.
  EXPECT_EQ(iface().settings.home_city, 1);
}

TEST_F(CityListTest, TheKeyboardClosesOnTheBackdropAndSearchesFromItsSearchButton) {
  auto* field = iface().city_select_view->viewWithTag<platform::TextField>(Tag_Search_Field);
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(field->becomeFirstResponder());
  ASSERT_NE(iface().empty_view, nullptr);
  EXPECT_EQ(iface().empty_view->superview(), iface().city_select_view.get());
  // Two characters are too few for a search, so any attempt shows up as an alert and no request
  // goes out.
  field->setText("ab");

  // A touch elsewhere only closes the keyboard.
  app().touchDown({100, 300});
  app().touchUp({100, 300});
  EXPECT_EQ(iface().empty_view->superview(), nullptr);
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_EQ(Top(), nullptr);

  // On the search button's place it also searches.
  ASSERT_TRUE(field->becomeFirstResponder());
  app().touchDown({250, 40});
  app().touchUp({250, 40});
  EXPECT_FALSE(field->isFirstResponder());
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(Top()->title(), "Short city name");

  // The return key closes the keyboard and searches.
  Close_Alerts();
  ASSERT_TRUE(field->becomeFirstResponder());
  field->setText("");
  app().keyReturn();
  EXPECT_FALSE(field->isFirstResponder());
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(Top()->title(), "No city name");
}

TEST_F(CityListTest, DoneNeedsACity) {
  auto* done = iface().city_select_view->viewWithTag<platform::Button>(24);
  ASSERT_NE(done, nullptr);
  // Index 0 each time, because the remaining cities move up after every deletion.
  for (int i = 0; i < 5; ++i) iface().cities->Delete_City_From_List(0);
  done->sendAction();
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(Top()->title(), "City is not selected");
  EXPECT_EQ(iface().settings.active_form, Form_City_List);
  Close_Alerts();
  iface().cities->Add_Default_Cities();
  done->sendAction();
  EXPECT_EQ(iface().settings.active_form, Form_Menu);
}

}  // namespace
