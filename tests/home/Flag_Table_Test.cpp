// The country flag table: lookups by exact name, the pictures of flag indices and their edges.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "home/Flag_Table.h"

namespace {

// One lookup and its expected results. The country is optional so that a missing name can be
// tested apart from an empty one; both must give index 0.
struct Country_Case {
  std::optional<std::string> country;
  int index;
  const char* picture;
};

// The match is exact in case and spacing: "USA" gives 39, while "usa" and "USA " fall back to 0
// and the empty picture.
TEST(FlagTable, CountryNamesGiveTheirIndexAndPicture) {
  const Country_Case cases[] = {
      {"Argentina", 1, "Argentina(AR).png"},
      {"Germany", 12, "German(DE).png"},
      {"England", 38, "UnitedKingdom(GB).png"},
      {"USA", 39, "USA(US).png"},
      {"France", 41, "France(FR).png"},
      {"Kuwait", 47, "Kuwait(KW).png"},
      {"Bosnia and Herzegovina", 71, "Bosnia_ang_Her.png"},
      {"Republic of Georgia", 91, "Georgia.png"},
      {"Trinidad & Tobago", 94, "Trinidad_Tobago.png"},
      {"Bermuda", 121, "BermudaIslands.png"},
      {"Viet Nam", 128, "Vietnam.png"},
      {"Tuvalu", 183, "Tuvalu.png"},
      // Not in the list, other spellings and no name at all.
      {"United Kingdom", 0, "Empty.png"},
      {"usa", 0, "Empty.png"},
      {"USA ", 0, "Empty.png"},
      {"", 0, "Empty.png"},
      {std::nullopt, 0, "Empty.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.country.value_or("(none)"));
    EXPECT_EQ(Flag_Table::Country_To_Flag(c.country), c.index);
    EXPECT_EQ(Flag_Table::Country_To_Flag_Image(c.country), c.picture);
  }
}

// Index 0 is also what a failed name lookup returns, so it must give a picture rather than fail.
// 183 is the last valid index, and 184 is the first one past the end.
TEST(FlagTable, IndicesOutsideTheTableGiveTheEmptyPicture) {
  EXPECT_EQ(Flag_Table::Flag_Index_To_Image(0), "Empty.png");
  EXPECT_EQ(Flag_Table::Flag_Index_To_Image(183), "Tuvalu.png");
  EXPECT_EQ(Flag_Table::Flag_Index_To_Image(184), "Empty.png");
  EXPECT_EQ(Flag_Table::Flag_Index_To_Image(100000), "Empty.png");
  EXPECT_EQ(Flag_Table::Flag_Index_To_Image(-1), "Empty.png");
}

TEST(FlagTable, EveryNameIsFoundAtItsOwnIndexAndEveryPictureIsInTheBundle) {
  std::set<std::string> pictures;
  for (int i = 1; i <= Flag_Table::Country_Count; ++i) {
    const char* name = Flag_Table::Country_Name(i);
    // Stops the test here on a null name, since building a std::string from it below would be
    // undefined behaviour.
    ASSERT_NE(name, nullptr) << i;
    // A name listed twice would make the later index unreachable.
    EXPECT_EQ(Flag_Table::Country_To_Flag(std::string(name)), i) << name;
    std::string picture = Flag_Table::Flag_Index_To_Image(i);
    // The set drops duplicates, so two countries sharing a picture would leave it short of 183 at
    // the end.
    pictures.insert(picture);
    EXPECT_TRUE(
        std::filesystem::exists(std::string(CIRRODYNE_RESOURCE_DIR) + "/pictures/" + picture))
        << picture;
  }
  // With the null name at 184, this pins Country_Count to 183: a smaller count could not fill the
  // set, and a larger one would fail the name check in the loop.
  EXPECT_EQ(pictures.size(), 183u);
  EXPECT_EQ(Flag_Table::Country_Name(0), nullptr);
  EXPECT_EQ(Flag_Table::Country_Name(184), nullptr);
}

}  // namespace
