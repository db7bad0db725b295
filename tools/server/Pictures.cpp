// Pictures: rendering of the world map, cloud fields and radar echoes, and JPEG encoding; the
// sources' pictures read as overlays in Pictures_Overlays.cpp.
#include "Pictures.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include "Weather_Model.h"

namespace {

// Draws weather pictures pixel by pixel into an RGB buffer and returns them as JPEG bytes, empty
// when encoding fails. A View turns pixel positions into latitude and longitude. The ground at
// that place comes from World_Map, or from the coarse land mask when no picture could be decoded,
// and clouds or echoes read from a Cover_Grid of Weather_Model values are blended over it.
// Over_Map instead lays pictures of a source over the world picture. World_Map fills its shared
// data once, on first use, so the city table and picture path must be set before the first
// drawing.
struct Rgb {
  double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double Clamp(double v, double lo, double hi) {
  return std::min(hi, std::max(lo, v));
}

// Eases from 0 at e0 to 1 at e1 with flat ends, so blends show no hard edge; e0 and e1 must
// differ, since their difference is the divisor.
double Smoothstep(double e0, double e1, double x) {
  double t = Clamp((x - e0) / (e1 - e0), 0, 1);
  return t * t * (3 - 2 * t);
}

// Brings a longitude into -180 up to but not including 180: 190 becomes -170, and 180 becomes
// -180. The added 360 is needed because fmod keeps the sign of a negative input.
double Wrap_Longitude(double lon) {
  lon = std::fmod(lon + 180, 360);
  if (lon < 0) lon += 360;
  return lon - 180;
}

// Fine texture for cloud edges and radar cells: cheap value noise over degrees.
double Texture_Noise(double x, double y, std::uint32_t seed) {
  // Hashes a lattice point to 0..1. The unsigned arithmetic wraps by definition, so negative
  // coordinates are fine and the same point and seed give the same value, which keeps neighbouring
  // cells continuous.
  auto lattice = [seed](long ix, long iy) {
    std::uint32_t h = static_cast<std::uint32_t>(ix) * 374761393u +
                      static_cast<std::uint32_t>(iy) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
  };
  double fx = std::floor(x), fy = std::floor(y);
  long ix = static_cast<long>(fx), iy = static_cast<long>(fy);
  double tx = x - fx, ty = y - fy;
  // Eased fractions make the slope zero at the lattice lines, which hides the grid that plain
  // bilinear blending would show.
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  double a = lattice(ix, iy), b = lattice(ix + 1, iy), c = lattice(ix, iy + 1),
         d = lattice(ix + 1, iy + 1);
  return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

// Sums three octaves of noise whose weights add up to 1, so the result stays within 0..1 and the
// thresholds of the callers hold. The scale is in lattice cells per degree.
double Texture(double lat, double lon, double scale, std::uint32_t seed) {
  return 0.55 * Texture_Noise(lon * scale, lat * scale, seed) +
         0.3 * Texture_Noise(lon * scale * 2.3, lat * scale * 2.3, seed + 1) +
         0.15 * Texture_Noise(lon * scale * 5.1, lat * scale * 5.1, seed + 2);
}

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  // Clamps before the cast because converting an out-of-range double to unsigned char is
  // undefined; the brightest cloud asks for 259 in blue. The caller keeps x and y inside the
  // picture.
  void Set(int x, int y, Rgb c) {
    std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    rgb[i] = static_cast<unsigned char>(Clamp(c.r, 0, 255));
    rgb[i + 1] = static_cast<unsigned char>(Clamp(c.g, 0, 255));
    rgb[i + 2] = static_cast<unsigned char>(Clamp(c.b, 0, 255));
  }
};

std::string Encode_Jpeg(const Image& img) {
  tjhandle handle = tjInitCompress();
  if (!handle) return {};
  unsigned char* out = nullptr;
  unsigned long size = 0;
  std::string jpeg;
  // With out null, the library allocates the buffer itself, so it must go back through tjFree,
  // also after a failure. The pitch of 0 means rows packed without padding, as Image stores them.
  if (tjCompress2(handle, img.rgb.data(), img.width, 0, img.height, TJPF_RGB, &out, &size,
                  TJSAMP_420, 85, TJFLAG_FASTDCT) == 0)
    jpeg.assign(reinterpret_cast<const char*>(out), size);
  tjFree(out);
  tjDestroy(handle);
  return jpeg;
}

// A view of the map: the position of the top-left pixel and the degrees per pixel.
struct View {
  int width, height;
  double top_lat, left_lon, deg_per_px;
  // Takes the middle of the pixel, hence the half. The result can lie beyond a pole when the view
  // was centred with a margin, so callers check or clamp it.
  double Lat(double py) const { return top_lat - (py + 0.5) * deg_per_px; }
  double Lon(double px) const { return Wrap_Longitude(left_lon + (px + 0.5) * deg_per_px); }
};

// Places the view around a point but slides it so that it reaches at most margin degrees past a
// pole. A satellite view is 83.52 degrees high with a margin of 5.76, so a city up to latitude 54
// stays centred (54 + 41.76 = 95.76); farther north the top stays at 95.76. The left edge is left
// unwrapped and may be below -180.
View Centred(double lat, double lon, int width, int height, double deg_per_px, double margin) {
  View v{width, height, 0, 0, deg_per_px};
  double half_h = height / 2.0 * deg_per_px;
  double top = lat + half_h;
  top = std::min(top, 90 + margin);
  top = std::max(top, -90 - margin + height * deg_per_px);
  v.top_lat = top;
  v.left_lon = lon - width / 2.0 * deg_per_px;
  return v;
}

// Weather on a coarse grid of the view, read back bilinearly per pixel.
class Cover_Grid {
 public:
  // Asks the model once per grid node instead of once per pixel: 82 x 60 nodes for a 320 x 232
  // picture at step 4, against 74240 pixels.
  Cover_Grid(const View& v, std::int64_t utc, int step) : step_(step) {
    // The two extra nodes cover the division's remainder and the right-hand neighbour: at width
    // 634 and step 4 the last pixel falls at 158.25, so node 159 must exist.
    cols_ = v.width / step + 2;
    rows_ = v.height / step + 2;
    cloud_.resize(static_cast<std::size_t>(cols_) * rows_);
    rain_.resize(cloud_.size());
    for (int r = 0; r < rows_; ++r) {
      for (int c = 0; c < cols_; ++c) {
        // Nodes can lie past a pole, where the model is asked for the pole itself.
        double lat = Clamp(v.Lat(r * step), -90, 90);
        Air a = Weather_Model::Cover(lat, v.Lon(c * step), utc);
        cloud_[Index(c, r)] = a.cloud;
        rain_[Index(c, r)] = a.precip_mm_h;
      }
    }
  }
  double Cloud(int x, int y) const { return Read(cloud_, x, y); }
  double Rain(int x, int y) const { return Read(rain_, x, y); }

 private:
  std::size_t Index(int c, int r) const { return static_cast<std::size_t>(r) * cols_ + c; }
  double Read(const std::vector<double>& g, int x, int y) const {
    double fx = static_cast<double>(x) / step_, fy = static_cast<double>(y) / step_;
    // The cap leaves room for the neighbours at c + 1 and r + 1.
    int c = std::min(static_cast<int>(fx), cols_ - 2),
        r = std::min(static_cast<int>(fy), rows_ - 2);
    double tx = fx - c, ty = fy - r;
    double a = g[Index(c, r)], b = g[Index(c + 1, r)], d = g[Index(c, r + 1)],
           e = g[Index(c + 1, r + 1)];
    return (a + (b - a) * tx) * (1 - ty) + (d + (e - d) * tx) * ty;
  }
  int step_, cols_ = 0, rows_ = 0;
  std::vector<double> cloud_, rain_;
};

// Colours the crude map used without a world picture. The land colour goes through the climate
// belts by distance from the equator, each mix taking over from the one before, and is then
// blended with the sea by the land mask.
Rgb Ground(const Land_Mask& land, double lat, double lon) {
  double a = std::abs(lat);
  Rgb ocean = Mix({14, 36, 82}, {30, 62, 110}, Texture(lat, lon, 0.3, 7));
  Rgb tropical{42, 92, 38}, desert{176, 152, 104}, temperate{74, 104, 52}, tundra{118, 116, 96},
      ice{228, 234, 240};
  // Deserts lie in the subtropical belts, broken up so that not every coast there is dry.
  double dry = Smoothstep(14, 22, a) * (1 - Smoothstep(30, 36, a)) *
               Smoothstep(0.42, 0.58, Texture(lat, lon, 0.05, 5));
  Rgb ground = Mix(tropical, desert, dry);
  ground = Mix(ground, temperate, Smoothstep(32, 40, a));
  ground = Mix(ground, tundra, Smoothstep(58, 66, a));
  ground =
      Mix(ground, Rgb{ground.r * 0.8, ground.g * 0.8, ground.b * 0.8}, Texture(lat, lon, 0.8, 11));
  double l = land.Land(lat, lon);
  // The mask is made from cities, so the far south is forced to be land; in the north, ice shows
  // only where the mask has land.
  if (lat < -68) l = 1;
  if (a > 72 || lat < -68) ground = ice;
  return Mix(ocean, ground, Smoothstep(0.4, 0.6, l));
}

// The map as seen from orbit: a little darker than the picture, so that clouds stand out.
Rgb Satellite_Ground(const World_Map& map, double lat, double lon, double deg_per_px) {
  double c[3];
  map.Colour(lat, lon, deg_per_px, c);
  return {c[0] * 0.82, c[1] * 0.82, c[2] * 0.86};
}

Image Render_Clouds(const World_Map& map, const View& v, std::int64_t utc, int step) {
  Image img{v.width, v.height,
            std::vector<unsigned char>(static_cast<std::size_t>(v.width) * v.height * 3)};
  Cover_Grid grid(v, utc, step);
  bool picture = map.Has_Picture();
  for (int y = 0; y < v.height; ++y) {
    double lat = v.Lat(y);
    for (int x = 0; x < v.width; ++x) {
      // Rows beyond a pole have no ground, so they become near-black sky.
      if (lat > 90 || lat < -90) {
        img.Set(x, y, {6, 8, 14});
        continue;
      }
      double lon = v.Lon(x);
      Rgb c;
      if (picture) {
        c = Satellite_Ground(map, lat, lon, v.deg_per_px);
      } else {
        c = Ground(map.Land(), lat, lon);
        // Graticule every 10 degrees, to give the crude map some structure.
        double gl = std::fmod(std::abs(lat) + v.deg_per_px / 2, 10.0),
               gn = std::fmod(std::abs(lon) + v.deg_per_px / 2, 10.0);
        if (gl < v.deg_per_px || gn < v.deg_per_px) c = Mix(c, {200, 200, 200}, 0.18);
      }
      double t = Texture(lat, lon, 0.9, 3);
      // The texture moves the smooth grid value by up to 0.225 either way, which frays the edges:
      // a cover of 0.5 ranges from 0.275, fully clear, to 0.725, mostly cloud.
      double cloud = grid.Cloud(x, y) + 0.45 * (t - 0.5);
      double alpha = Smoothstep(0.38, 0.92, cloud);
      double bright = 205 + 50 * Smoothstep(0.6, 1.0, cloud);
      img.Set(x, y, Mix(c, {bright, bright, bright + 4}, alpha));
    }
  }
  return img;
}

// Radar reflectivity colours by dBZ (Marshall-Palmer from the rain rate).
std::optional<Rgb> Echo_Colour(double rate) {
  // Tiny rates show no echo and leave the ground as it is; this also keeps zero away from the
  // logarithm.
  if (rate < 0.08) return std::nullopt;
  // A rate of 1 mm/h gives 23 dBZ, the brighter green; 10 mm/h gives 39, orange.
  double dbz = 10 * std::log10(200 * std::pow(rate, 1.6));
  if (dbz < 15) return Rgb{4, 130, 40};
  if (dbz < 25) return Rgb{10, 190, 30};
  if (dbz < 32) return Rgb{250, 240, 20};
  if (dbz < 40) return Rgb{250, 150, 10};
  if (dbz < 48) return Rgb{230, 20, 20};
  return Rgb{200, 40, 200};
}

}  // namespace

// Stamps a disc around each city into the half-degree cells, then blurs the discs, so land is
// where cities are near.
void Land_Mask::Build(const City_Table& table) {
  std::vector<float> marks(static_cast<std::size_t>(Columns) * Rows, 0.0f);
  for (const City& c : table.Cities()) {
    int radius = c.population > 0 ? 3 : 2;
    int row = std::clamp(static_cast<int>((90 - c.latitude) * 2), 0, Rows - 1);
    int col = static_cast<int>((c.longitude + 180) * 2);
    // Cells narrow towards the poles, so the disc is widened in columns to stay round on the
    // ground: at latitude 60 a radius of 3 rows spans 6 columns either side. The floor of 0.25
    // limits the widening to four times.
    double stretch = 1 / std::max(0.25, std::cos(c.latitude * 3.14159265358979 / 180));
    int rx = static_cast<int>(std::ceil(radius * stretch));
    for (int dy = -radius; dy <= radius; ++dy) {
      int r = row + dy;
      if (r < 0 || r >= Rows) continue;
      for (int dx = -rx; dx <= rx; ++dx) {
        double d = std::hypot(dx / stretch, static_cast<double>(dy));
        if (d > radius) continue;
        // Discs crossing longitude 180 continue on the other side; the second modulo handles a
        // negative column.
        int cc = ((col + dx) % Columns + Columns) % Columns;
        marks[static_cast<std::size_t>(r) * Columns + cc] = 1.0f;
      }
    }
  }
  // Two box blurs soften the blobs into coasts.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<float> out(marks.size());
    for (int r = 0; r < Rows; ++r) {
      for (int c = 0; c < Columns; ++c) {
        float sum = 0;
        // Counts the cells really summed, because rows past a pole are skipped while columns wrap;
        // dividing by a fixed 25 would darken the polar rows.
        int n = 0;
        for (int dy = -2; dy <= 2; ++dy) {
          int rr = r + dy;
          if (rr < 0 || rr >= Rows) continue;
          for (int dx = -2; dx <= 2; ++dx) {
            sum += marks[static_cast<std::size_t>(rr) * Columns + (c + dx + Columns) % Columns];
            ++n;
          }
        }
        out[static_cast<std::size_t>(r) * Columns + c] = sum / static_cast<float>(n);
      }
    }
    marks.swap(out);
  }
  land_ = std::move(marks);
}

double Land_Mask::Land(double latitude, double longitude) const {
  // A mask that was not built reads as open sea.
  if (land_.empty()) return 0;
  // Cell values belong to cell centres, hence the 0.5. The upper bound keeps the row at 358 or
  // less, so that the row below it exists.
  double fy = std::clamp((90 - latitude) * 2 - 0.5, 0.0, Rows - 1.001);
  double fx = (Wrap_Longitude(longitude) + 180) * 2 - 0.5;
  // Left of the first centre the blend runs across the date line: longitude -180 gives -0.5, then
  // 719.5, halfway between columns 719 and 0.
  if (fx < 0) fx += Columns;
  int r = static_cast<int>(fy), c = static_cast<int>(fx) % Columns, c1 = (c + 1) % Columns;
  double ty = fy - r, tx = fx - std::floor(fx);
  auto at = [&](int rr, int cc) {
    return static_cast<double>(land_[static_cast<std::size_t>(rr) * Columns + cc]);
  };
  int r1 = std::min(r + 1, Rows - 1);
  return (at(r, c) + (at(r, c1) - at(r, c)) * tx) * (1 - ty) +
         (at(r1, c) + (at(r1, c1) - at(r1, c)) * tx) * ty;
}

// Checks the file without decoding it and remembers the path only on success. It has to run before
// the first Ready, which never looks at the path again.
bool World_Map::Load_Picture(const std::string& path, std::string& error) {
  if (!Read_Picture(path, false, error)) return false;
  picture_ = path;
  return true;
}

// Fills the mutable fields exactly once, even when several threads draw first at the same time:
// the others wait, and later reads need no lock. Code run inside must not call Ready, Has_Picture
// or Land, since entering the same once_flag again would deadlock.
const World_Map& World_Map::Ready() const {
  std::call_once(ready_, [this] {
    // The table is held by pointer, so it must still exist when the first picture is drawn.
    if (table_) land_.Build(*table_);
    std::string error;
    // The file is read again here and may have changed since Load_Picture; on failure rgb_ stays
    // empty, which makes Has_Picture false and selects the land mask.
    if (!picture_.empty() && !Read_Picture(picture_, true, error))
      std::fprintf(stderr, "cirrodyne-server: %s; drawing the land from the city table\n",
                   error.c_str());
  });
  return *this;
}

bool World_Map::Read_Picture(const std::string& path, bool decode, std::string& error) const {
  // A world picture is a few megabytes at most; anything far larger is not one.
  constexpr std::uintmax_t Max_File = 64u << 20;
  constexpr int Max_Side = 16384;
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = "cannot read " + path + ": " + ec.message();
    return false;
  }
  if (size == 0 || size > Max_File) {
    error = path + " is empty or too large for a world picture";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> jpeg(static_cast<std::size_t>(size));
  // Also fails when the file has become shorter since its size was taken.
  if (!in.read(reinterpret_cast<char*>(jpeg.data()), static_cast<std::streamsize>(size))) {
    error = "cannot read " + path;
    return false;
  }
  tjhandle handle = tjInitDecompress();
  if (!handle) {
    error = "no JPEG decoder";
    return false;
  }
  int w = 0, h = 0, sub = 0, space = 0;
  bool ok = tjDecompressHeader3(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &w,
                                &h, &sub, &space) == 0;
  // The sides are checked before the pixel buffer is allocated, which limits it to 16384 x 16384 x
  // 3 bytes, about 805 million.
  if (!ok || w < 2 || h < 1 || w > Max_Side || h > Max_Side) {
    error = path + " is not a usable JPEG picture";
    tjDestroy(handle);
    return false;
  }
  if (!decode) {
    tjDestroy(handle);
    return true;
  }
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
  ok = tjDecompress2(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), rgb.data(), w, 0,
                     h, TJPF_RGB, TJFLAG_ACCURATEDCT) == 0;
  // The message belongs to the handle, so it is copied before the handle is destroyed.
  if (!ok) error = path + ": " + tjGetErrorStr2(handle);
  tjDestroy(handle);
  if (!ok) return false;
  // The fields change only after a full decode, so a failed one cannot leave a size without
  // pixels.
  width_ = w;
  height_ = h;
  rgb_ = std::move(rgb);
  return true;
}

// Bilinear read between pixel centres: columns wrap at the date line, rows stop at the poles. It
// needs a decoded picture, as it takes a remainder by width_; Colour makes sure of that.
void World_Map::Sample(double latitude, double longitude, double rgb[3]) const {
  double fy = std::clamp((90 - latitude) / 180 * height_ - 0.5, 0.0, height_ - 1.0);
  double fx = (Wrap_Longitude(longitude) + 180) / 360 * width_ - 0.5;
  if (fx < 0) fx += width_;
  int r = std::min(static_cast<int>(fy), height_ - 1), r1 = std::min(r + 1, height_ - 1);
  int c = static_cast<int>(fx) % width_, c1 = (c + 1) % width_;
  double ty = fy - r, tx = fx - std::floor(fx);
  auto at = [&](int rr, int cc, int ch) {
    return static_cast<double>(rgb_[(static_cast<std::size_t>(rr) * width_ + cc) * 3 + ch]);
  };
  for (int ch = 0; ch < 3; ++ch)
    rgb[ch] = (at(r, c, ch) + (at(r, c1, ch) - at(r, c, ch)) * tx) * (1 - ty) +
              (at(r1, c, ch) + (at(r1, c1, ch) - at(r1, c, ch)) * tx) * ty;
}

void World_Map::Colour(double latitude, double longitude, double spread, double rgb[3]) const {
  if (!Has_Picture()) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    return;
  }
  // Four samples when an output pixel spans more than one picture pixel, against aliasing.
  if (spread <= 360.0 / width_ * 1.2) {
    Sample(latitude, longitude, rgb);
    return;
  }
  rgb[0] = rgb[1] = rgb[2] = 0;
  // A quarter of the spread puts the samples at the centres of the square's four quadrants.
  double d = spread / 4;
  for (double dy : {-d, d}) {
    for (double dx : {-d, d}) {
      double s[3];
      Sample(latitude + dy, longitude + dx, s);
      for (int ch = 0; ch < 3; ++ch) rgb[ch] += s[ch] / 4;
    }
  }
}

namespace Pictures {

// Strips the prefix and requires the whole rest to be an age, so extra text between or after them
// gives nullopt.
std::optional<int> Frame_Age_Minutes(const std::string& image_name, const std::string& prefix) {
  if (image_name == prefix) return 0;
  // Compiled once. At most four digits keep stoi and the conversion within int: 9999 hours are
  // 599940 minutes.
  static const std::regex age("_([0-9]{1,4})_(hours|minutes)$");
  if (image_name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::string rest = image_name.substr(prefix.size());
  std::smatch m;
  if (!std::regex_match(rest, m, age)) return std::nullopt;
  int n = std::stoi(m[1]);
  return m[2] == "hours" ? n * 60 : n;
}

std::string Satellite(const World_Map& map, double latitude, double longitude, std::int64_t utc,
                      bool high_resolution) {
  int w = high_resolution ? 640 : 320, h = high_resolution ? 464 : 232;
  double dpp = high_resolution ? 0.18 : 0.36;
  // The margin is 5.76 degrees in both sizes, so both show the same region. View_Of repeats this
  // size, scale and margin and has to change with them.
  View v = Centred(Clamp(latitude, -90, 90), longitude, w, h, dpp, 32 * 0.18);
  return Encode_Jpeg(Render_Clouds(map, v, utc, high_resolution ? 8 : 4));
}

std::string Preview(const World_Map& map, std::int64_t utc, bool high_resolution) {
  int w = high_resolution ? 1268 : 634, h = high_resolution ? 634 : 317;
  // Twice as wide as high, so 360 degrees across give exactly 180 down and no row passes a pole.
  View v{w, h, 90, -180, 360.0 / w};
  return Encode_Jpeg(Render_Clouds(map, v, utc, high_resolution ? 8 : 4));
}

std::string Radar(const World_Map& map, double latitude, double longitude, std::int64_t utc,
                  bool high_resolution) {
  int w = high_resolution ? 640 : 320, h = high_resolution ? 464 : 232;
  double dpp = high_resolution ? 0.045 : 0.09;
  // With no margin the view stays between the poles, which is why the loop below has no check for
  // latitudes off the globe.
  View v = Centred(Clamp(latitude, -89, 89), longitude, w, h, dpp, 0);
  Image img{w, h, std::vector<unsigned char>(static_cast<std::size_t>(w) * h * 3)};
  Cover_Grid grid(v, utc, high_resolution ? 4 : 2);
  bool picture = map.Has_Picture();
  for (int y = 0; y < h; ++y) {
    double lat = v.Lat(y);
    for (int x = 0; x < w; ++x) {
      double lon = v.Lon(x);
      Rgb c;
      if (picture) {
        // Dimmed and nearly grey, so that the echo colours are what the eye reads.
        double m[3];
        map.Colour(lat, lon, dpp, m);
        double grey = 0.3 * m[0] + 0.59 * m[1] + 0.11 * m[2];
        c = Mix({grey, grey, grey}, {m[0], m[1], m[2]}, 0.3);
        // Squeezes the map into a dark range, with red from 18 to 120, so that even white ground
        // stays dimmer than the echoes.
        c = {18 + c.r * 0.4, 20 + c.g * 0.4, 26 + c.b * 0.4};
      } else {
        double l = Smoothstep(0.4, 0.6, map.Land().Land(lat, lon));
        c = Mix({22, 28, 40}, {58, 58, 54}, l);
        if (l > 0.35 && l < 0.65) c = Mix(c, {120, 120, 110}, 0.5);  // coast line
      }
      double cells = Texture(lat, lon, 4.0, 19);
      // The texture scales the rate by 0.3 to 1.7, with 1 at its middle value, breaking smooth
      // rain into cells: 0.5 mm/h varies between 0.15 and 0.85.
      if (auto e = Echo_Colour(grid.Rain(x, y) * (0.3 + 1.4 * cells))) c = Mix(c, *e, 0.9);
      img.Set(x, y, c);
    }
  }
  return Encode_Jpeg(img);
}

namespace {

constexpr double Satellite_Deg(bool hd) {
  return hd ? 0.18 : 0.36;
}
constexpr double Radar_Deg(bool hd) {
  return hd ? 0.045 : 0.09;
}

// Gives the view that Satellite, Radar or Preview draws for the same arguments, so a source's
// picture covers the same ground as a synthetic one. The preview ignores the position.
View View_Of(Kind kind, double latitude, double longitude, bool hd) {
  int w = hd ? 640 : 320, h = hd ? 464 : 232;
  switch (kind) {
    case Kind::Satellite:
      return Centred(Clamp(latitude, -90, 90), longitude, w, h, Satellite_Deg(hd), 32 * 0.18);
    case Kind::Radar:
      return Centred(Clamp(latitude, -89, 89), longitude, w, h, Radar_Deg(hd), 0);
    case Kind::Preview:
      break;
  }
  int pw = hd ? 1268 : 634, ph = hd ? 634 : 317;
  return View{pw, ph, 90, -180, 360.0 / pw};
}

}  // namespace

// Edges are outer pixel edges and are not wrapped or clamped: a satellite view at longitude 170
// runs from 112.4 to 227.6. Over_Map relies on east minus west being the true width.
Bounds Bounds_Of(Kind kind, double latitude, double longitude, bool high_resolution) {
  View v = View_Of(kind, latitude, longitude, high_resolution);
  Bounds b;
  b.width = v.width;
  b.height = v.height;
  b.north = v.top_lat;
  b.south = v.top_lat - v.height * v.deg_per_px;
  b.west = v.left_lon;
  b.east = v.left_lon + v.width * v.deg_per_px;
  return b;
}

std::string Over_Map(const World_Map& map, Kind kind, const Bounds& bounds,
                     const std::vector<Overlay>& overlays) {
  // Rebuilds the view from the bounds. The scale comes from the width alone and serves for
  // latitude too, so the bounds must have square pixels in degrees.
  View v{bounds.width, bounds.height, bounds.north, bounds.west,
         (bounds.east - bounds.west) / std::max(1, bounds.width)};
  Image img{v.width, v.height,
            std::vector<unsigned char>(static_cast<std::size_t>(v.width) * v.height * 3)};
  // Satellite imagery covers the map nearly opaquely; radar echoes leave the dimmed map seen.
  double cover = kind == Kind::Radar ? 0.9 : 0.85;
  for (int y = 0; y < v.height; ++y) {
    double lat = v.Lat(y);
    for (int x = 0; x < v.width; ++x) {
      Rgb c{6, 8, 14};
      if (lat <= 90 && lat >= -90) {
        double lon = v.Lon(x);
        double m[3];
        map.Colour(lat, lon, v.deg_per_px, m);
        if (kind == Kind::Radar) {
          double grey = 0.3 * m[0] + 0.59 * m[1] + 0.11 * m[2];
          c = Mix({grey, grey, grey}, {m[0], m[1], m[2]}, 0.3);
          c = {18 + c.r * 0.4, 20 + c.g * 0.4, 26 + c.b * 0.4};
        } else {
          c = {m[0] * 0.82, m[1] * 0.82, m[2] * 0.86};
        }
      }
      // Overlays are blended in list order, so a later one lies on top; one without pixels is
      // skipped.
      for (const Overlay& o : overlays) {
        if (o.width <= 0 || o.height <= 0) continue;
        // Without its own bounds the overlay is stretched over the whole picture: for one 640 wide
        // on a picture 320 wide, x = 100 reads column 200.
        int ox = std::min(o.width - 1, x * o.width / v.width);
        int oy = std::min(o.height - 1, y * o.height / v.height);
        if (o.east > o.west && o.north > o.south) {
          // The overlay covers its own ground: the pixel over this one's place, if any.
          double east = v.left_lon + (x + 0.5) * v.deg_per_px;
          double fx = (east - o.west) / (o.east - o.west) * o.width;
          double fy = (o.north - lat) / (o.north - o.south) * o.height;
          // Outside its ground the overlay leaves what is already drawn.
          if (fx < 0 || fy < 0 || fx >= o.width || fy >= o.height) continue;
          ox = static_cast<int>(fx);
          oy = static_cast<int>(fy);
        }
        const unsigned char* p = &o.rgba[(static_cast<std::size_t>(oy) * o.width + ox) * 4];
        // The overlay's own alpha scales the cover: an opaque radar pixel hides 90% of what is
        // below, a transparent one nothing.
        c = Mix(c, {double(p[0]), double(p[1]), double(p[2])}, cover * p[3] / 255.0);
      }
      img.Set(x, y, c);
    }
  }
  return Encode_Jpeg(img);
}

}  // namespace Pictures
