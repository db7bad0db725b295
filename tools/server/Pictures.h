// Pictures: synthetic satellite, radar and world preview pictures as JPEG files.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "City_Table.h"

// A coarse land and sea map, made from where the cities of the table lie.
class Land_Mask {
 public:
  void Build(const City_Table& table);
  // 0 = open sea ... 1 = inland.
  double Land(double latitude, double longitude) const;

 private:
  static constexpr int Columns = 720, Rows = 360;  // half-degree cells
  std::vector<float> land_;
};

// The ground under the clouds and echoes: an equirectangular world picture (longitude -180 at
// the left, latitude 90 at the top) when one could be read, else the coarse land mask. Both are
// made when a picture first needs them: a server that only answers the weather never holds them.
class World_Map {
 public:
  // The land is drawn from the table's cities when first needed.
  void Build_Land(const City_Table& table) { table_ = &table; }
  // Checks a JPEG world picture (its size and header), decoded when first needed; on failure the
  // land mask stays in use and error says why.
  bool Load_Picture(const std::string& path, std::string& error);
  bool Has_Picture() const { return !Ready().rgb_.empty(); }
  const Land_Mask& Land() const { return Ready().land_; }
  // The picture's colour (0..255 per channel), bilinear and wrapping in longitude; averages over
  // a square of `spread` degrees when a pixel covers more of the picture than one of its own.
  void Colour(double latitude, double longitude, double spread, double rgb[3]) const;

 private:
  // Reads the picture's file and checks it; decodes it too when asked.
  bool Read_Picture(const std::string& path, bool decode, std::string& error) const;
  const World_Map& Ready() const;
  void Sample(double latitude, double longitude, double rgb[3]) const;
  const City_Table* table_ = nullptr;
  std::string picture_;
  mutable std::once_flag ready_;
  mutable Land_Mask land_;
  mutable int width_ = 0, height_ = 0;
  mutable std::vector<unsigned char> rgb_;
};

namespace Pictures {

// Minutes before now of a frame name: "Satellite_Map_8_hours" 480, "Radar_USA-v3_30_minutes"
// 30, "Satellite_Map" and "Radar_USA-v3" 0; nullopt for a name that is no frame of the prefix.
std::optional<int> Frame_Age_Minutes(const std::string& image_name, const std::string& prefix);

// The region around a position (the satellite map keeps the city at its centre except near the
// poles), at 640 x 464 pixels in high resolution or 320 x 232 otherwise.
std::string Satellite(const World_Map& map, double latitude, double longitude, std::int64_t utc,
                      bool high_resolution);
std::string Radar(const World_Map& map, double latitude, double longitude, std::int64_t utc,
                  bool high_resolution);
// The whole world, 1268 x 634 or 634 x 317, longitude -180 at the left, latitude 90 at the top.
std::string Preview(const World_Map& map, std::int64_t utc, bool high_resolution);

// The ground a picture covers: the same regions as the synthetic pictures.
struct Bounds {
  int width = 0, height = 0;
  double west = 0, south = 0, east = 0, north = 0;  // degrees
};
enum class Kind { Satellite, Radar, Preview };
Bounds Bounds_Of(Kind kind, double latitude, double longitude, bool high_resolution);

// A picture of a source: RGBA, 4 bytes a pixel, not premultiplied, rows top to bottom, laid over
// the ground it covers (degrees; all 0: exactly the bounds of the picture it is laid on).
struct Overlay {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  double west = 0, south = 0, east = 0, north = 0;
};
// The application's map under the bounds with the overlays drawn over it, as JPEG.
std::string Over_Map(const World_Map& map, Kind kind, const Bounds& bounds,
                     const std::vector<Overlay>& overlays);
// A PNG or JPEG file as an overlay; nullopt when it cannot be read. Its header is checked before
// anything is decoded: a file over Gateway_Limits::Upstream_Body_Bytes, sides over
// Gateway_Limits::Picture_Side, or PNG chunks that do not lie inside the file are refused.
std::optional<Overlay> Decode(const std::string& file);
// An overlay's pixels as PNG (what the gateway keeps of a source's picture).
std::string Encode_Png(const Overlay& overlay);

}  // namespace Pictures
