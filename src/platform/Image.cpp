// Pictures: PNG through Cairo, JPEG through libjpeg-turbo, held as Cairo image surfaces.
#include "platform/Image.h"

#include <cairo.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "platform/Config.h"
#include "platform/PicturesAhead.h"
#include "platform/services/Device.h"

namespace platform {

namespace {

std::map<std::string, std::weak_ptr<Image>>& cache() {
  static std::map<std::string, std::weak_ptr<Image>> c;
  return c;
}

std::vector<std::shared_ptr<Image>>& recent() {
  static std::vector<std::shared_ptr<Image>> r;
  return r;
}

bool readFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.clear();
  // Read in pieces up to one byte more than a picture may have, which tells that the file is
  // too large; a buffer of the largest size for every small picture would cost its clearing.
  char chunk[64 * 1024];
  while (in && out.size() <= Image::Max_File_Bytes) {
    in.read(chunk, sizeof chunk);
    std::streamsize got = in.gcount();
    if (got <= 0) break;
    size_t take = std::min(static_cast<size_t>(got), Image::Max_File_Bytes + 1 - out.size());
    out.insert(out.end(), chunk, chunk + take);
  }
  return out.size() <= Image::Max_File_Bytes;
}

bool sidesFit(uint64_t w, uint64_t h) {
  return w > 0 && h > 0 && w <= static_cast<uint64_t>(Image::Max_Side) &&
         h <= static_cast<uint64_t>(Image::Max_Side);
}

// The PNG header's size: the IHDR chunk comes first, width and height big-endian after its type.
bool pngSidesFit(const std::vector<uint8_t>& b) {
  if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return false;
  auto be32 = [&](size_t at) {
    return (uint64_t{b[at]} << 24) | (uint64_t{b[at + 1]} << 16) | (uint64_t{b[at + 2]} << 8) |
           uint64_t{b[at + 3]};
  };
  return sidesFit(be32(16), be32(20));
}

// Every chunk of a PNG file lies inside the file. The decoder sets aside a chunk's announced length
// before reading it, so a few hundred bytes announcing a 2 GB text chunk would take 2 GB.
bool pngChunksFit(const std::vector<uint8_t>& b) {
  size_t at = 8;
  while (at + 12 <= b.size()) {
    uint64_t length = (uint64_t{b[at]} << 24) | (uint64_t{b[at + 1]} << 16) |
                      (uint64_t{b[at + 2]} << 8) | uint64_t{b[at + 3]};
    if (length > b.size() - at - 12) return false;
    bool end = std::memcmp(b.data() + at + 4, "IEND", 4) == 0;
    at += 12 + static_cast<size_t>(length);
    if (end) return true;
  }
  // The end chunk is missing or cut: the decoder would read past the end of the bytes.
  return false;
}

// A PNG that may be decoded: its size within the limits, its chunks within the file.
bool pngFits(const std::vector<uint8_t>& b) {
  return pngSidesFit(b) && pngChunksFit(b);
}

bool fileExists(const std::string& path) {
  return std::ifstream(path).good();
}

// The pictures that have a variant in a language's folder (pictures/ru/big_noreport.png: the
// "no weather" picture with its text in that language), found once per picture folder. Only they
// ask for the language, so that every other picture is found as fast as before.
const std::set<std::string>& localizedPictures(const std::string& dir) {
  static std::string scanned;
  static std::set<std::string> names;
  if (scanned == dir && !dir.empty()) return names;
  scanned = dir;
  names.clear();
  std::error_code ec;
  for (const auto& folder : std::filesystem::directory_iterator(dir, ec)) {
    if (!folder.is_directory(ec)) continue;
    for (const auto& file : std::filesystem::directory_iterator(folder.path(), ec))
      names.insert(file.path().filename().string());
  }
  return names;
}

// The pixel size a PNG file announces, read from its first bytes; false when the file is not a
// PNG, is larger than a picture may be, or announces sides a picture may not have.
bool measurePng(const std::string& path, int& width, int& height) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  std::streamoff size = in.tellg();
  if (size < 24 || static_cast<uint64_t>(size) > Image::Max_File_Bytes) return false;
  std::vector<uint8_t> head(24);
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(head.data()), 24)) return false;
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (std::memcmp(head.data(), sig, 8) != 0 || !pngSidesFit(head)) return false;
  auto be32 = [&](size_t at) {
    return (int{head[at]} << 24) | (int{head[at + 1]} << 16) | (int{head[at + 2]} << 8) |
           int{head[at + 3]};
  };
  width = be32(16);
  height = be32(20);
  return true;
}

struct PngReader {
  const std::vector<uint8_t>* bytes;
  size_t pos = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  if (r->pos + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes->data() + r->pos, length);
  r->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t writePng(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

cairo_surface_t* decodeJpeg(const std::vector<uint8_t>& bytes) {
  tjhandle tj = tjInitDecompress();
  if (!tj) return nullptr;
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  cairo_surface_t* surface = nullptr;
  if (tjDecompressHeader3(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &h,
                          &subsamp, &colorspace) == 0 &&
      sidesFit(static_cast<uint64_t>(w), static_cast<uint64_t>(h))) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
      cairo_surface_flush(surface);
      unsigned char* dst = cairo_image_surface_get_data(surface);
      int stride = cairo_image_surface_get_stride(surface);
      // Cairo's RGB24 is a native-endian 32-bit word: B, G, R, X in memory on little-endian.
      if (tjDecompress2(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), dst, w, stride,
                        h, TJPF_BGRX, 0) != 0 &&
          tjGetErrorCode(tj) == TJERR_FATAL) {
        cairo_surface_destroy(surface);
        surface = nullptr;
      } else {
        cairo_surface_mark_dirty(surface);
      }
    } else {
      cairo_surface_destroy(surface);
      surface = nullptr;
    }
  }
  tjDestroy(tj);
  return surface;
}

bool isPng(const std::vector<uint8_t>& b) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return b.size() >= 8 && std::memcmp(b.data(), sig, 8) == 0;
}

bool isJpeg(const std::vector<uint8_t>& b) {
  return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8;
}

}  // namespace

Image::Image(cairo_surface_t* surface, double scale)
    : surface_(surface),
      scale_(scale),
      width_(cairo_image_surface_get_width(surface)),
      height_(cairo_image_surface_get_height(surface)) {}

Image::Image(std::string path, int width, int height, double scale)
    : surface_(nullptr), scale_(scale), width_(width), height_(height), pending_(std::move(path)) {}

Image::~Image() {
  if (surface_) cairo_surface_destroy(surface_);
  if (rendition_) cairo_surface_destroy(rendition_);
}

cairo_surface_t* Image::renditionFor(const Placement& place) const {
  return rendition_ && kept_ == place ? rendition_ : nullptr;
}

void Image::keepRendition(const Placement& place, cairo_surface_t* pixels) const {
  if (rendition_) cairo_surface_destroy(rendition_);
  rendition_ = pixels;
  kept_ = place;
}

bool Image::askedBefore(const Placement& place) const {
  bool again = asked_ == place;
  asked_ = place;
  return again;
}

cairo_surface_t* Image::decodePngFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!readFile(path, bytes) || !isPng(bytes) || !pngFits(bytes)) return nullptr;
  PngReader reader{&bytes};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &reader);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

cairo_surface_t* Image::decode() const {
  if (surface_) return surface_;
  // The start may have decoded it already, from what the last start showed first.
  cairo_surface_t* s = PicturesAhead::take(pending_);
  if (!s) s = decodePngFile(pending_);
  if (s && (cairo_image_surface_get_width(s) != width_ ||
            cairo_image_surface_get_height(s) != height_)) {
    cairo_surface_destroy(s);
    s = nullptr;
  }
  if (!s) s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);  // transparent
  surface_ = s;
  pending_.clear();
  return surface_;
}

std::shared_ptr<Image> Image::fromSurface(cairo_surface_t* surface, double scale) {
  if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_image_surface_get_width(surface) <= 0 || cairo_image_surface_get_height(surface) <= 0) {
    if (surface) cairo_surface_destroy(surface);
    return nullptr;
  }
  return std::shared_ptr<Image>(new Image(surface, scale > 0 ? scale : 1));
}

std::shared_ptr<Image> Image::fromData(const std::vector<uint8_t>& bytes, double scale) {
  cairo_surface_t* surface = nullptr;
  if (bytes.size() > Max_File_Bytes) return nullptr;
  if (isPng(bytes)) {
    if (!pngFits(bytes)) return nullptr;
    PngReader reader{&bytes};
    surface = cairo_image_surface_create_from_png_stream(readPng, &reader);
  } else if (isJpeg(bytes)) {
    surface = decodeJpeg(bytes);
  }
  return fromSurface(surface, scale);
}

std::shared_ptr<Image> Image::fromFile(const std::string& path, double scale) {
  std::vector<uint8_t> bytes;
  if (!readFile(path, bytes)) return nullptr;
  // A "@2x" file holds twice the pixels of its point size.
  if (path.find("@2x.") != std::string::npos) scale = 2;
  auto image = fromData(bytes, scale);
  if (image) image->name_ = path.substr(path.find_last_of('/') + 1);
  return image;
}

std::shared_ptr<Image> Image::named(const std::string& name) {
  return namedAt(name, config().scale);
}

std::shared_ptr<Image> Image::namedAt(const std::string& name, double scale) {
  if (name.empty()) return nullptr;
  const Config& c = config();
  std::string dir = c.resource_dir + "/pictures/";
  std::string base = name, ext;
  if (size_t dot = name.find_last_of('.'); dot != std::string::npos) {
    base = name.substr(0, dot);
    ext = name.substr(dot);
  } else {
    ext = ".png";
  }
  // A picture with its own variant in the interface language is taken from that folder.
  std::string language;
  if (localizedPictures(dir).count(base + ext)) {
    std::string l = Device::preferredLocalization();
    if (l.find('/') == std::string::npos && l.find('.') == std::string::npos &&
        fileExists(dir + l + "/" + base + ext))
      language = l;
  }
  if (!language.empty()) dir += language + "/";
  std::string key = (language.empty() ? "" : language + "/") + name + (scale >= 2 ? "@2" : "@1");
  auto& entries = cache();
  if (auto it = entries.find(key); it != entries.end())
    if (auto image = it->second.lock()) return image;

  std::shared_ptr<Image> image;
  // A PNG is measured now and decoded when drawn; anything else is decoded now.
  auto load = [](const std::string& path, double file_scale) -> std::shared_ptr<Image> {
    int w = 0, h = 0;
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0) {
      if (!measurePng(path, w, h)) return nullptr;
      return std::shared_ptr<Image>(new Image(path, w, h, file_scale));
    }
    return fromFile(path, file_scale);
  };
  if (scale >= 2 && base.find("@2x") == std::string::npos && fileExists(dir + base + "@2x" + ext))
    image = load(dir + base + "@2x" + ext, 2);
  if (!image) image = load(dir + base + ext, base.find("@2x") != std::string::npos ? 2 : 1);
  if (!image) return nullptr;
  image->name_ = name;
  image->bundled_ = true;
  entries[key] = image;
  // The pictures used last stay loaded even when no view holds them, so that pictures drawn
  // into graphs and tiles again and again are read and decoded once.
  constexpr size_t kRecent = 48;
  auto& kept = recent();
  if (kept.size() >= kRecent) kept.erase(kept.begin());
  kept.push_back(image);
  return image;
}

std::shared_ptr<Image> Image::sharperFor(double pixels_per_point) const {
  // Only a bundle picture has a sibling with more pixels, and only one with fewer pixels than
  // it is shown at needs it.
  if (!bundled_ || scale_ >= 2 || pixels_per_point <= scale_ * 1.01) return nullptr;
  auto sharper = namedAt(name_, 2);
  return sharper && sharper->scale() > scale_ ? sharper : nullptr;
}

void Image::clearCache() {
  cache().clear();
  recent().clear();
}

Size Image::size() const {
  return {pixelWidth() / scale_, pixelHeight() / scale_};
}
int Image::pixelWidth() const {
  return width_;
}
int Image::pixelHeight() const {
  return height_;
}

std::shared_ptr<Image> Image::crop(const Rect& pixels) const {
  double x0 = std::max(0.0, std::floor(pixels.x));
  double y0 = std::max(0.0, std::floor(pixels.y));
  double x1 = std::min<double>(pixelWidth(), std::floor(pixels.x + pixels.width));
  double y1 = std::min<double>(pixelHeight(), std::floor(pixels.y + pixels.height));
  int w = static_cast<int>(x1 - x0), h = static_cast<int>(y1 - y0);
  if (w <= 0 || h <= 0) return nullptr;
  cairo_surface_t* source = surface();
  cairo_surface_t* out = cairo_image_surface_create(cairo_image_surface_get_format(source), w, h);
  cairo_t* cr = cairo_create(out);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, source, -x0, -y0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return fromSurface(out, scale_);
}

std::shared_ptr<Image> Image::scaledTo(Size points, double scale) const {
  int w = static_cast<int>(std::lround(points.width * scale));
  int h = static_cast<int>(std::lround(points.height * scale));
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return nullptr;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(out);
  cairo_scale(cr, static_cast<double>(w) / pixelWidth(), static_cast<double>(h) / pixelHeight());
  cairo_set_source_surface(cr, surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // Padding keeps the edges of an enlarged picture from fading into transparency.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_destroy(cr);
  return fromSurface(out, scale);
}

std::vector<uint8_t> Image::pngData() const {
  std::vector<uint8_t> out;
  cairo_surface_t* source = surface();
  cairo_surface_flush(source);
  if (cairo_surface_write_to_png_stream(source, writePng, &out) != CAIRO_STATUS_SUCCESS)
    out.clear();
  return out;
}

std::vector<uint8_t> Image::jpegData(double quality) const {
  std::vector<uint8_t> out;
  cairo_surface_t* source = surface();
  cairo_surface_flush(source);
  tjhandle tj = tjInitCompress();
  if (!tj) return out;
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  int q = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
  // Premultiplied alpha is dropped: JPEG has none, and the app only encodes opaque pictures.
  if (tjCompress2(tj, cairo_image_surface_get_data(source), pixelWidth(),
                  cairo_image_surface_get_stride(source), pixelHeight(), TJPF_BGRX, &jpeg, &size,
                  TJSAMP_420, q, 0) == 0)
    out.assign(jpeg, jpeg + size);
  if (jpeg) tjFree(jpeg);
  tjDestroy(tj);
  return out;
}

}  // namespace platform
