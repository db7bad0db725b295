// The rows of the city list and of the search results: long names get smaller before they are
// cut, a marked row shows its check mark, and nothing lies on a row's rounded border.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Interface.h"
#include "cities/City_Select.h"
#include "data/Cities.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/TableView.h"
#include "render/RenderSupport.h"
#include "support/App_Test.h"

namespace {

using namespace platform;

// Inside the border of the row pictures "String_Gray.png" and "String_Yellow.png", in row
// coordinates: the rounded rectangle's line runs at x 4.5 and 315.5, y 1.5 and 47.5.
constexpr Rect Row_Inside{6, 3, 308, 43};
// Where the table draws the reorder grip of a row (its left end).
constexpr double Reorder_Grip_Left = 320 - 32;

bool Inside(const Rect& r, const Rect& outer) {
  return r.x >= outer.x && r.y >= outer.y && r.maxX() <= outer.maxX() && r.maxY() <= outer.maxY();
}

class CityRowsTest : public App_Test {
 protected:
  void SetUp() override {
    if (rendertest::nimbusFolder().empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    App_Test::SetUp();
    rendertest::pinnedText();
  }

  static std::string Answer(const std::vector<std::vector<std::string>>& cities) {
    std::string out = "[START]\r\n" + std::to_string(cities.size());
    for (const auto& c : cities)
      for (const std::string& field : c) out += "\r\n" + field;
    return out;
  }

  // The text is drawn whole: it fits its label at the size it is drawn in.
  static void Expect_Whole(const Label* label) {
    ASSERT_NE(label, nullptr);
    Font drawn{label->font().name, label->effectiveFontSize()};
    EXPECT_LE(TextService::shared().measureWidth(label->text(), drawn), label->frame().width)
        << label->text() << " at " << drawn.size;
  }
};

TEST_F(CityRowsTest, LongNamesMarksAndBorders) {
  Interface& iface = Launch_App(480, 1, 1765000000);
  app_->loop().runFor(1);
  Remove_Alerts();
  Cities& cities = *iface.cities;
  ASSERT_TRUE(cities.Get_Cities_From_Content(
      Answer({{"Beverly Hills", "CA", "USA", "90210", "34.07", "-118.40"},
              {"Santiago", "Región Metropolitana", "Chile", "85", "-33.45", "-70.66"},
              {"Sydney", "New South Wales", "Australia", "86", "-33.87", "151.21"}})));
  for (int i = 0; i < cities.Founded_Count(); ++i) cities.Founded_Add_To_List(i);
  int first_found = cities.City_Count() - cities.Founded_Count();

  iface.Goto_Form(Form_City_List, 0);
  auto* table = iface.city_select_view->viewWithTag<TableView>(Tag_City_Table);
  ASSERT_NE(table, nullptr);
  // The row pictures draw their own borders: no separator lines between them.
  EXPECT_EQ(table->separatorStyle(), TableView::Separator::None);
  // The first found city is marked for "Delete Selected", as a tap on its row does.
  iface.city_select->tableViewDidSelectRowAtIndexPath(table, {0, first_found});
  for (int row = 0; row < cities.City_Count(); ++row) {
    TableViewCell* cell = table->cellForRowAtIndexPath({0, row});
    ASSERT_NE(cell, nullptr) << row;
    View* content = cell->contentView();
    auto* text = content->viewWithTag<Label>(City_Select::Tag_Row_Text);
    auto* mark = content->viewWithTag<ImageView>(City_Select::Tag_Row_Mark);
    auto* flag = content->viewWithTag<ImageView>(City_Select::Tag_Row_Flag);
    auto* remove = content->viewWithTag<Button>(City_Select::Tag_Row_Delete);
    ASSERT_TRUE(text && mark && flag && remove) << row;
    bool marked = row == first_found;
    EXPECT_EQ(mark->isHidden(), !marked) << row;
    EXPECT_EQ(mark->imageName(), "Check_Mark.png") << row;
    EXPECT_NE(mark->image(), nullptr) << row;
    // The text ends before the mark when there is one, and before the reorder grip.
    EXPECT_LE(text->frame().maxX(), marked ? mark->frame().x : Reorder_Grip_Left) << row;
    // The longest name does not fit even at the smallest size: it is cut only at that size.
    if (row == first_found + 1)
      EXPECT_EQ(text->effectiveFontSize(), text->minimumFontSize());
    else
      Expect_Whole(text);
    for (View* v : {static_cast<View*>(mark), static_cast<View*>(flag), static_cast<View*>(remove)})
      EXPECT_TRUE(Inside(v->frame(), Row_Inside)) << row << " tag " << v->tag();
    EXPECT_LE(remove->frame().maxX(), flag->frame().x) << row;
  }

  iface.Goto_Form(Form_Search_Results, 0);
  auto* results = iface.search_city_view->viewWithTag<TableView>(Tag_Results_Table);
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(results->separatorStyle(), TableView::Separator::None);
  results->reloadData();
  for (int row = 0; row < cities.Founded_Count(); ++row) {
    TableViewCell* cell = results->cellForRowAtIndexPath({0, row});
    ASSERT_NE(cell, nullptr) << row;
    View* content = cell->contentView();
    auto* flag = content->viewWithTag<ImageView>(1002);
    auto* text = content->viewWithTag<Label>(1001);
    ASSERT_TRUE(flag && text) << row;
    EXPECT_TRUE(Inside(flag->frame(), Row_Inside)) << row;
    EXPECT_TRUE(Inside({text->frame().x, 3, text->frame().width, 40}, Row_Inside)) << row;
    EXPECT_GE(text->frame().x, flag->frame().maxX()) << row;
    Expect_Whole(text);
  }
}

}  // namespace
