// The "no weather" picture carries its text in the interface language: a picture with a variant
// in a language's folder is taken from there, every other picture (and English) as it is.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Config.h"
#include "platform/Image.h"

namespace {

using platform::Image;

// The pixels of a picture, row by row.
std::vector<unsigned char> Pixels(cairo_surface_t* s) {
  cairo_surface_flush(s);
  int h = cairo_image_surface_get_height(s), stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  return {data, data + static_cast<std::size_t>(h) * stride};
}

std::vector<unsigned char> File_Pixels(const std::string& path) {
  cairo_surface_t* s = Image::decodePngFile(path);
  if (!s) return {};
  auto out = Pixels(s);
  cairo_surface_destroy(s);
  return out;
}

class LocalizedPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = platform::config();
    platform::config().resource_dir = CIRRODYNE_RESOURCE_DIR;
    platform::config().scale = 1;
    Image::clearCache();
  }
  void TearDown() override {
    platform::config() = saved_;
    Image::clearCache();
  }
  platform::Config saved_;
};

TEST_F(LocalizedPicturesTest, TheNoWeatherPictureIsTheInterfaceLanguages) {
  const std::string pictures = std::string(CIRRODYNE_RESOURCE_DIR) + "/pictures/";
  struct Case {
    const char* lang;
    const char* folder;  // "" for the English picture
  };
  for (Case c :
       {Case{"ru", "ru/"}, Case{"de", "de/"}, Case{"de-AT", "de/"}, Case{"pt-PT", "pt-PT/"},
        Case{"pt-BR", "pt/"}, Case{"pl", "pl/"}, Case{"en", ""}, Case{"ja", ""}}) {
    SCOPED_TRACE(c.lang);
    platform::config().lang = c.lang;
    for (const char* name : {"big_noreport.png", "small_noreport.png"}) {
      auto image = Image::named(name);
      ASSERT_NE(image, nullptr) << name;
      EXPECT_EQ(image->name(), name);
      EXPECT_EQ(Pixels(image->surface()), File_Pixels(pictures + c.folder + name)) << name;
    }
    // A picture without variants is the same in every language.
    EXPECT_EQ(Pixels(Image::named("big_sunny.png")->surface()),
              File_Pixels(pictures + "big_sunny.png"));
  }
  // The languages' pictures are their own, not the English one.
  EXPECT_NE(File_Pixels(pictures + "ru/big_noreport.png"),
            File_Pixels(pictures + "big_noreport.png"));
}

TEST_F(LocalizedPicturesTest, EveryLanguageHasBothPicturesAtBothScales) {
  const std::string pictures = std::string(CIRRODYNE_RESOURCE_DIR) + "/pictures/";
  for (const char* lang : {"ru", "es", "fr", "it", "de", "pt", "pt-PT", "pl"})
    for (const char* name : {"big_noreport", "small_noreport"})
      for (const char* scale : {"", "@2x"}) {
        std::string file = std::string(lang) + "/" + name + scale + ".png";
        auto mine = File_Pixels(pictures + file);
        EXPECT_EQ(mine.size(), File_Pixels(pictures + name + scale + ".png").size()) << file;
      }
}

}  // namespace
