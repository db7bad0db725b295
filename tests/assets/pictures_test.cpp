// Checks the bundled pictures: every listed name exists at scale 1 and scale 2 and decodes.
#include <cairo.h>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/Temp_Folder.h"

namespace {

namespace fs = std::filesystem;

// The picture list is reached through Resources.parent_path(), so the configured directory must
// not end in a slash: for "a/res/" parent_path() gives "a/res" instead of "a", and the list would
// not be found.
const fs::path Resources = CIRRODYNE_RESOURCE_DIR;
const fs::path Pictures = Resources / "pictures";

// section repeats the last heading read before the name, so a test can pick out a group by how its
// heading begins.
struct Entry {
  std::string section;
  std::string name;
};

// The list groups names under "# ..." headings; the heading is kept with each name.
std::vector<Entry> picture_names() {
  // A list that cannot be opened gives an empty vector, not an error. ListIsComplete is what
  // catches that, since EveryNameExistsAtBothScales would pass without checking anything.
  std::ifstream in(Resources.parent_path() / "tools" / "assets" / "picture-names.txt");
  std::vector<Entry> entries;
  std::string line, section;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '#') {
      // "# Country flags" becomes "Country flags". A heading needs some text after the marks: with
      // none, find_first_not_of returns npos and substr throws.
      section = line.substr(line.find_first_not_of("# "));
      continue;
    }
    // The line is taken as it stands, so a trailing space would become part of the file name. File
    // order is kept, and the flags test depends on it.
    entries.push_back({section, line});
  }
  return entries;
}

// Sizes are in pixels and stay 0 unless ok is true; error is filled in only on failure.
struct Picture {
  bool ok = false;
  int width = 0;
  int height = 0;
  std::string error;
};

std::vector<unsigned char> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Fully decodes the file, so a truncated or corrupt picture fails as well as a missing one.
Picture decode(const fs::path& p) {
  Picture r;
  if (!fs::exists(p)) {
    r.error = "missing";
    return r;
  }
  std::string ext = p.extension().string();
  if (ext == ".png") {
    // Cairo returns a surface object even when reading fails, so the status tells success from
    // failure and the destroy below is due on both paths.
    cairo_surface_t* s = cairo_image_surface_create_from_png(p.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
      r.ok = true;
      r.width = cairo_image_surface_get_width(s);
      r.height = cairo_image_surface_get_height(s);
    } else {
      r.error = cairo_status_to_string(cairo_surface_status(s));
    }
    cairo_surface_destroy(s);
  } else if (ext == ".jpg") {
    std::vector<unsigned char> data = read_bytes(p);
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = 0;
    // The header is read first because its width and height size the pixel buffer.
    if (tjDecompressHeader3(tj, data.data(), data.size(), &w, &h, &sub, &space) == 0) {
      // Three bytes per pixel match TJPF_RGB, and the pitch of 0 below means rows without padding.
      // A 1000 x 500 picture needs 1,500,000 bytes; the cast comes first so that the product is
      // not computed in int.
      std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
      // The call also returns nonzero for mere warnings, which is how a JPEG cut short after its
      // header still counts as broken.
      if (tjDecompress2(tj, data.data(), data.size(), pixels.data(), w, 0, h, TJPF_RGB, 0) == 0) {
        r.ok = true;
        r.width = w;
        r.height = h;
      }
    }
    // The message belongs to the decompressor, so it has to be copied before tjDestroy.
    if (!r.ok) r.error = tjGetErrorStr2(tj);
    tjDestroy(tj);
  } else {
    r.error = "not a PNG or JPEG name";
  }
  return r;
}

fs::path twin(const std::string& name) {
  size_t dot = name.rfind('.');
  return Pictures / (name.substr(0, dot) + "@2x" + name.substr(dot));
}

TEST(Pictures, ListIsComplete) {
  std::vector<Entry> names = picture_names();
  ASSERT_GT(names.size(), 300u) << "tools/assets/picture-names.txt not found or short";
  std::map<std::string, int> seen;
  // A name's counter starts at 0, so its first occurrence gives 1 and a repeat gives 2 and fails.
  for (const Entry& e : names) EXPECT_EQ(++seen[e.name], 1) << "listed twice: " << e.name;
  // The weather pictures: the 35 distinct names of the icon table, large and small.
  int big = 0, small = 0;
  for (const Entry& e : names) {
    // rfind with position 0 matches only at the start of the name, and the comparison adds 1 or 0.
    big += e.name.rfind("big_", 0) == 0;
    small += e.name.rfind("small_", 0) == 0;
  }
  EXPECT_EQ(big, 35);
  EXPECT_EQ(small, 35);
}

TEST(Pictures, EveryNameExistsAtBothScales) {
  for (const Entry& e : picture_names()) {
    SCOPED_TRACE(e.name);
    Picture one = decode(Pictures / e.name);
    // A picture that does not decode ends the whole test here, while the size checks below report
    // a mismatch and go on to the next name.
    ASSERT_TRUE(one.ok) << e.name << ": " << one.error;
    EXPECT_GT(one.width, 0);
    EXPECT_GT(one.height, 0);
    if (e.name.find("@2x") != std::string::npos) {
      // A name that already fixes scale 2 holds whole points.
      EXPECT_EQ(one.width % 2, 0);
      EXPECT_EQ(one.height % 2, 0);
      continue;
    }
    Picture two = decode(twin(e.name));
    ASSERT_TRUE(two.ok) << twin(e.name) << ": " << two.error;
    // The twin must be exactly double: a 44 x 44 flag needs one of 88 x 88.
    EXPECT_EQ(two.width, 2 * one.width);
    EXPECT_EQ(two.height, 2 * one.height);
  }
}

TEST(Pictures, FlagsAreSquareCardsAndEmptyIsTransparent) {
  std::vector<std::string> flags;
  for (const Entry& e : picture_names())
    if (e.section.rfind("Country flags", 0) == 0) flags.push_back(e.name);
  // This has to stop the test, since front(), back() and index 38 below need a filled list. Those
  // three checks pin the order as well as the content, so inserting a flag before index 38 fails
  // even if the count is corrected.
  ASSERT_EQ(flags.size(), 184u);
  EXPECT_EQ(flags.front(), "Empty.png");
  EXPECT_EQ(flags[38], "UnitedKingdom(GB).png");
  EXPECT_EQ(flags.back(), "Tuvalu.png");
  for (const std::string& f : flags) {
    Picture p = decode(Pictures / f);
    ASSERT_TRUE(p.ok) << f;
    EXPECT_EQ(p.width, 44) << f;
    EXPECT_EQ(p.height, 44) << f;
  }
  for (const fs::path& p : {Pictures / "Empty.png", Pictures / "Empty@2x.png"}) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(p.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << p;
    const unsigned char* d = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    bool clear = true;
    // Rows are stepped by stride, which may be larger than width * 4. Colours are stored
    // multiplied by alpha, so a fully transparent pixel is four zero bytes.
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
      for (int x = 0; x < cairo_image_surface_get_width(s) * 4; ++x)
        clear &= d[y * stride + x] == 0;
    EXPECT_TRUE(clear) << p;
    cairo_surface_destroy(s);
  }
}

// The map tiles must add up exactly: 3 x 160 + 154 = 634. Names containing @2x are listed with
// their real pixels, so 640 x 1136 stands for 320 x 568 points.
TEST(Pictures, SizesTheLayoutReliesOn) {
  struct Case {
    const char* name;
    int width, height;
  };
  // Map tiles make up the 634 x 317 globe map; the other sizes are the frames the screens use.
  const Case cases[] = {
      {"Map-1.png", 160, 317},
      {"Map-2.png", 160, 317},
      {"Map-3.png", 160, 317},
      {"Map-4.png", 154, 317},
      {"Map_1000_500.jpg", 1000, 500},
      {"Back.png", 320, 480},
      {"Back-568h@2x.png", 640, 1136},
      {"Back_Landscape-568h@2x.png", 1136, 640},
      {"Detailed_Box.png", 147, 65},
      {"Home_Back_Small.png", 147, 65},
      {"Detailed_Big_Box.png", 320, 155},
      {"String_Gray.png", 320, 53},
      {"String_Yellow.png", 320, 53},
      {"Dot_Yellow.png", 13, 13},
      {"Dot_Blue.png", 13, 13},
      {"Morning.png", 18, 18},
      {"Button_Delete.png", 24, 24},
      {"Watermark.png", 136, 25},
  };
  for (const Case& c : cases) {
    Picture p = decode(Pictures / c.name);
    ASSERT_TRUE(p.ok) << c.name;
    EXPECT_EQ(p.width, c.width) << c.name;
    EXPECT_EQ(p.height, c.height) << c.name;
  }
}

TEST(Pictures, DecodeRejectsBrokenFiles) {
  fs::path dir = test_support::Make_Temp_Folder("cirrodyne-assets-test");
  ASSERT_FALSE(dir.empty());
  std::vector<unsigned char> png = read_bytes(Pictures / "Dot_Blue.png");
  // A missing source would read as zero bytes, and an empty cut.png would be rejected too, so the
  // truncation case would pass without having been tried.
  ASSERT_GT(png.size(), 40u);
  // The stream is a temporary that is flushed and closed at the end of the statement, before
  // decode opens the file.
  std::ofstream(dir / "cut.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()),
             static_cast<std::streamsize>(png.size() / 2));
  std::ofstream(dir / "junk.jpg", std::ios::binary) << "not a picture";
  // The three files fail at different points: in cairo's PNG reader, in the JPEG header, and at
  // the existence check.
  EXPECT_FALSE(decode(dir / "cut.png").ok);
  EXPECT_FALSE(decode(dir / "junk.jpg").ok);
  EXPECT_FALSE(decode(dir / "absent.png").ok);
  fs::remove_all(dir);
}

}  // namespace

namespace {

// The height in pixels of the white text on the lower half of a desktop icon: the temperature.
int temperatureHeight(const fs::path& icon) {
  // An icon that cannot be read gives 0 rows, which fails the test's minimum of ten.
  cairo_surface_t* s = cairo_image_surface_create_from_png(icon.c_str());
  int rows = 0;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int top = -1, bottom = -1;
    // Only the lowest third is scanned: for a 48 pixel icon, rows 32 to 47, so the result can be
    // at most 16.
    for (int y = h * 2 / 3; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Each pixel is one 32-bit value with alpha in the top byte, then red, green and blue.
        // Blended edge pixels at or below the thresholds do not count as text.
        uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
        bool white = (p >> 24) > 240 && ((p >> 16) & 0xFF) > 225 && ((p >> 8) & 0xFF) > 225 &&
                     (p & 0xFF) > 225;
        if (!white) continue;
        if (top < 0) top = y;
        bottom = y;
      }
    // This is the span from the first to the last white row, both included: rows 34 to 45 give 12,
    // even if a row between them has no white.
    rows = top < 0 ? 0 : bottom - top + 1;
  }
  cairo_surface_destroy(s);
  return rows;
}

// Menus and docks show the icon at 48 pixels: its temperature must be big enough to read there,
// at least ten pixels high.
TEST(Pictures, TheSmallDesktopIconsTemperatureIsReadable) {
  fs::path icon = Resources / "icons/hicolor/48x48/apps/org.cirrodyne.Cirrodyne.png";
  EXPECT_GE(temperatureHeight(icon), 10);
}

}  // namespace
