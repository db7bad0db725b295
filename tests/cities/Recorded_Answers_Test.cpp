// Recorded answers of the server's search and location lookup, read into the found cities and
// the add question, against golden lists.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Cities_Fixture.h"

namespace {

std::string Read_Data(const std::string& name) {
  std::ifstream in(std::string(CIRRODYNE_TEST_DATA) + "/cities/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One line per found city: name|state|country|code|latitude|longitude ("" for a left-out
// coordinate).
std::string Found_Lines(const Cities& cities) {
  std::string out;
  for (const auto& found : cities.founded()) {
    const FoundCity& c = *found;
    out += c["city_name"].asString() + "|" + c["state"].asString() + "|" + c["country"].asString() +
           "|" + c["code"].asString() + "|" + c["latitude"].asString() + "|" +
           c["longitude"].asString() + "\n";
  }
  return out;
}

TEST_F(CitiesTest, RecordedSearchAnswersGiveTheGoldenCities) {
  for (const char* name : {"search_mosc", "search_10001"}) {
    SCOPED_TRACE(name);
    std::string answer = Read_Data(std::string(name) + ".txt");
    ASSERT_FALSE(answer.empty());
    iface().Goto_Form(Form_City_List, 0);
    std::vector<uint8_t> bytes = Bytes(answer);
    iface().city_select->Connection_Ready(&bytes);
    EXPECT_EQ(iface().settings.active_form, Form_Search_Results);
    std::string actual = Found_Lines(*iface().cities);
    // On a mismatch the actual list is printed whole, ready to become the new golden file.
    EXPECT_EQ(actual, Read_Data(std::string(name) + ".golden")) << actual;
  }
}

TEST_F(CitiesTest, TheRecordedParisLookupAsksToAddParis) {
  iface().geo->content = Read_Data("geo_paris.txt");
  ASSERT_TRUE(iface().geo->Get_City_From_Content());
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(Top()->title(), "New city");
  EXPECT_EQ(Top()->message(), "Do you want to add city\n\"Paris, Île-de-France, France\"?");
  EXPECT_EQ(iface().geo->city_code, "254612");
  EXPECT_EQ(iface().geo->city_latitude, "48.87");
}

}  // namespace
