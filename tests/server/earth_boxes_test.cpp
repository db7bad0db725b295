// Tests of the boxes asked of the picture sources: for every city of the table, the satellite and
// radar boxes become boxes on the Earth that cover every column of the picture once, and the
// pictures of two pieces stitch into one.
#include <gtest/gtest.h>

#include <cmath>

#include "City_Table.h"
#include "Earth_Boxes.h"
#include "server/Server_Process.h"

using namespace server_test;

namespace {

TEST(EarthBoxes, EveryCitysFrameIsAskedOnTheEarthAndCoversEveryColumnOnce) {
  City_Table table;
  std::string error;
  ASSERT_TRUE(table.Load(Server_Data(), error)) << error;
  int wrapped = 0, clipped = 0;
  for (const City& c : table.Cities())
    for (Pictures::Kind kind : {Pictures::Kind::Satellite, Pictures::Kind::Radar})
      for (bool hd : {false, true}) {
        Pictures::Bounds b = Pictures::Bounds_Of(kind, c.latitude, c.longitude, hd);
        auto pieces = Earth_Boxes::Pieces_Of(b);
        ASSERT_FALSE(pieces.empty()) << c.name;
        const double dx = (b.east - b.west) / b.width, dy = (b.north - b.south) / b.height;
        int x = 0;
        for (const auto& p : pieces) {
          ASSERT_EQ(p.x, x) << c.name;  // the pieces follow each other without gap or overlap
          x += p.box.width;
          ASSERT_TRUE(p.box.west >= -180 && p.box.east <= 180 && p.box.west < p.box.east)
              << c.name << " " << p.box.west << " " << p.box.east;
          ASSERT_TRUE(p.box.south >= -90 && p.box.north <= 90 && p.box.south < p.box.north)
              << c.name;
          // Each piece keeps the picture's scale, to within a pixel over its width and height.
          ASSERT_NEAR((p.box.east - p.box.west) / p.box.width, dx, dx / p.box.width + 1e-9)
              << c.name;
          ASSERT_NEAR((p.box.north - p.box.south) / p.box.height, dy, dy / p.box.height + 1e-9)
              << c.name;
          // The rows not asked lie past a pole.
          ASSERT_NEAR(b.north - p.y * dy, p.box.north, dy) << c.name;
        }
        ASSERT_EQ(x, b.width) << c.name;
        wrapped += pieces.size() == 2;
        clipped += pieces[0].box.height < b.height;
      }
  // The table has cities near the antimeridian and the poles (Fiji, Chukotka, Svalbard, ...).
  EXPECT_GT(wrapped, 10);
  EXPECT_GT(clipped, 10);
  // A box inside the Earth is its one piece.
  Pictures::Bounds york = Pictures::Bounds_Of(Pictures::Kind::Satellite, 40.7, -74.0, false);
  EXPECT_TRUE(Earth_Boxes::Whole(york, Earth_Boxes::Pieces_Of(york)));
}

TEST(EarthBoxes, TwoPiecesPicturesStitchIntoTheWholeOne) {
  Pictures::Bounds b{100, 10, 170, -10, 210, 10};  // 170 E to 150 W
  auto pieces = Earth_Boxes::Pieces_Of(b);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].box.width, 25);  // 170..180
  EXPECT_DOUBLE_EQ(pieces[1].box.west, -180);
  EXPECT_DOUBLE_EQ(pieces[1].box.east, -150);
  auto filled = [](int w, int h, unsigned char red) {
    Pictures::Overlay o{w, h, std::vector<unsigned char>(static_cast<std::size_t>(w) * h * 4)};
    for (std::size_t i = 0; i < o.rgba.size(); i += 4) o.rgba[i] = red, o.rgba[i + 3] = 255;
    return o;
  };
  // The second source answered at half the asked size: it is scaled into its place.
  auto whole = Earth_Boxes::Stitch(b, pieces, {filled(25, 10, 10), filled(38, 5, 20)});
  ASSERT_EQ(whole.width, 100);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 100; ++x) {
      const unsigned char* p = &whole.rgba[(static_cast<std::size_t>(y) * 100 + x) * 4];
      ASSERT_EQ(p[3], 255) << x << "," << y;
      ASSERT_EQ(p[0], x < 25 ? 10 : 20) << x << "," << y;
    }
  // Past a pole nothing is asked and the rows stay transparent.
  Pictures::Bounds polar{10, 20, 0, 80, 10, 100};
  auto top = Earth_Boxes::Pieces_Of(polar);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].y, 10);
  EXPECT_EQ(top[0].box.height, 10);
  EXPECT_DOUBLE_EQ(top[0].box.north, 90);
  auto clipped = Earth_Boxes::Stitch(polar, top, {filled(10, 10, 30)});
  EXPECT_EQ(clipped.rgba[3], 0);
  EXPECT_EQ(clipped.rgba[(static_cast<std::size_t>(15) * 10) * 4 + 3], 255);
  EXPECT_TRUE(Earth_Boxes::Pieces_Of({10, 10, 0, 95, 10, 100}).empty());
  EXPECT_TRUE(Earth_Boxes::Pieces_Of({0, 10, 0, 0, 10, 10}).empty());
}

}  // namespace
