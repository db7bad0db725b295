// Pictures: the sources' picture files as overlays, checked before they are decoded, and an
// overlay's pixels as PNG.
#include "Pictures.h"

#include <turbojpeg.h>

#include <cstring>

#include <algorithm>

#include "Gateway_Limits.h"
#include "Loaded_Libraries.h"

namespace Pictures {

namespace {

// Turns the bytes of a PNG or JPEG file into an Overlay of straight (not premultiplied) RGBA
// pixels, and writes such pixels back out as PNG. Decode picks the format from the first bytes of
// the data. PNG goes through cairo, which pulls the file piece by piece through Read_Png, while
// JPEG goes through TurboJPEG; both have their announced sides checked before a pixel buffer is
// set aside. When Cairo_Library::Get gives null, PNG work yields an empty result and JPEG still
// decodes.
struct Png_Reader {
  const std::string* data;
  std::size_t at = 0;
};

// The caller makes sure that four bytes exist at at. Widening to 64 bits first keeps the shift by
// 24 and later sums from overflowing: bytes 00 00 01 00 give 256.
std::uint64_t Big_Endian_32(const std::string& b, std::size_t at) {
  auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(b[at + i])}; };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

bool Sides_Fit(std::uint64_t width, std::uint64_t height) {
  const auto side = static_cast<std::uint64_t>(Gateway_Limits::Picture_Side);
  return width > 0 && height > 0 && width <= side && height <= side;
}

// A PNG that may be decoded: the header (IHDR, first) announces sides within the limit, and every
// chunk lies inside the file up to the end chunk. The decoder sets aside what a header or a chunk
// announces before reading it, so a small file could otherwise take gigabytes.
bool Png_Fits(const std::string& b) {
  // 33 bytes are the 8-byte signature and a whole IHDR chunk (4 length, 4 type, 13 data, 4
  // checksum), so the reads at 12, 16 and 20 below stay inside the string.
  if (b.size() < 33 || b.compare(12, 4, "IHDR") != 0) return false;
  if (!Sides_Fit(Big_Endian_32(b, 16), Big_Endian_32(b, 20))) return false;
  std::size_t at = 8;
  while (at + 12 <= b.size()) {
    std::uint64_t length = Big_Endian_32(b, at);
    // The loop's condition keeps this subtraction from wrapping below zero. Comparing against what
    // is left, instead of adding length to at, also keeps a huge length from overflowing.
    if (length > b.size() - at - 12) return false;
    bool end = b.compare(at + 4, 4, "IEND") == 0;
    // 12 is the chunk's length, type and checksum around its data: the IHDR at 8 with 13 data
    // bytes leads to the next chunk at 33.
    at += 12 + static_cast<std::size_t>(length);
    if (end) return true;
  }
  return false;
}

cairo_status_t Read_Png(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<Png_Reader*>(closure);
  // A request past the end fails as a whole, without a partial copy; at moves on only after a full
  // read, as cairo asks for consecutive pieces.
  if (r->at + length > r->data->size()) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->data->data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<Overlay> Decode(const std::string& file) {
  constexpr int Max_Side = Gateway_Limits::Picture_Side;
  Overlay o;
  if (file.size() > Gateway_Limits::Upstream_Body_Bytes) return std::nullopt;
  if (file.size() > 8 && std::memcmp(file.data(), "\x89PNG", 4) == 0) {
    if (!Png_Fits(file)) return std::nullopt;
    const Cairo_Library* cairo = Cairo_Library::Get();
    if (!cairo) return std::nullopt;
    Png_Reader reader{&file};
    cairo_surface_t* s = cairo->image_surface_create_from_png_stream(Read_Png, &reader);
    // cairo reports failure through a surface in an error state, not a null pointer, so the
    // surface is destroyed on this path too.
    if (cairo->surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo->surface_destroy(s);
      return std::nullopt;
    }
    o.width = cairo->image_surface_get_width(s);
    o.height = cairo->image_surface_get_height(s);
    if (o.width <= 0 || o.height <= 0 || o.width > Max_Side || o.height > Max_Side) {
      cairo->surface_destroy(s);
      return std::nullopt;
    }
    // Pending drawing must reach the memory before the pixels are read directly.
    cairo->surface_flush(s);
    const unsigned char* data = cairo->image_surface_get_data(s);
    int stride = cairo->image_surface_get_stride(s);
    // Without an alpha channel the top byte of a pixel is undefined, so such pixels are taken as
    // opaque below.
    bool alpha = cairo->image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
    o.rgba.resize(static_cast<std::size_t>(o.width) * o.height * 4);
    for (int y = 0; y < o.height; ++y) {
      for (int x = 0; x < o.width; ++x) {
        std::uint32_t px;
        // A pixel is one 32-bit number in the machine's byte order, so the shifts below work on
        // either order. Rows are found by stride, which may be larger than width * 4.
        std::memcpy(&px, data + static_cast<std::size_t>(y) * stride + x * 4, 4);
        unsigned a = alpha ? px >> 24 : 255;
        unsigned r = (px >> 16) & 255, g = (px >> 8) & 255, b = px & 255;
        // Alpha 0 would divide by zero and 255 changes nothing, so both are skipped. With alpha
        // 128, a stored 64 becomes 64 * 255 / 128 = 127. The min holds a colour that exceeds its
        // alpha to 255, where the cast to a byte would wrap.
        if (a > 0 && a < 255) {  // cairo keeps colours premultiplied
          r = std::min(255u, r * 255 / a);
          g = std::min(255u, g * 255 / a);
          b = std::min(255u, b * 255 / a);
        }
        unsigned char* p = &o.rgba[(static_cast<std::size_t>(y) * o.width + x) * 4];
        p[0] = static_cast<unsigned char>(r);
        p[1] = static_cast<unsigned char>(g);
        p[2] = static_cast<unsigned char>(b);
        p[3] = static_cast<unsigned char>(a);
      }
    }
    cairo->surface_destroy(s);
    return o;
  }
  if (file.size() > 3 && static_cast<unsigned char>(file[0]) == 0xFF &&
      static_cast<unsigned char>(file[1]) == 0xD8) {
    tjhandle handle = tjInitDecompress();
    if (!handle) return std::nullopt;
    int w = 0, h = 0, sub = 0, space = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    // Only the header is read here, so the sides are known to be in range before the buffer is
    // sized from them.
    bool ok = tjDecompressHeader3(handle, bytes, file.size(), &w, &h, &sub, &space) == 0 && w > 0 &&
              h > 0 && w <= Max_Side && h <= Max_Side;
    if (ok) {
      o.width = w;
      o.height = h;
      o.rgba.resize(static_cast<std::size_t>(w) * h * 4);
      // Pitch 0 means rows without padding, which matches the buffer's w * h * 4 bytes; TurboJPEG
      // fills the alpha byte with 255.
      ok = tjDecompress2(handle, bytes, file.size(), o.rgba.data(), w, 0, h, TJPF_RGBA, 0) == 0;
    }
    tjDestroy(handle);
    if (ok) return o;
  }
  return std::nullopt;
}

// Returns an empty string when there is nothing to encode or no surface can be made. The caller
// must supply rgba with width * height * 4 bytes, since its size is not checked here.
std::string Encode_Png(const Overlay& o) {
  if (o.width <= 0 || o.height <= 0) return {};
  const Cairo_Library* cairo = Cairo_Library::Get();
  if (!cairo) return {};
  cairo_surface_t* s = cairo->image_surface_create(CAIRO_FORMAT_ARGB32, o.width, o.height);
  if (cairo->surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo->surface_destroy(s);
    return {};
  }
  cairo->surface_flush(s);
  unsigned char* data = cairo->image_surface_get_data(s);
  int stride = cairo->image_surface_get_stride(s);
  for (int y = 0; y < o.height; ++y) {
    for (int x = 0; x < o.width; ++x) {
      const unsigned char* p = &o.rgba[(static_cast<std::size_t>(y) * o.width + x) * 4];
      unsigned a = p[3];
      // Cairo keeps colours premultiplied.
      std::uint32_t px =
          a << 24 | (p[0] * a / 255) << 16 | (p[1] * a / 255) << 8 | (p[2] * a / 255);
      std::memcpy(data + static_cast<std::size_t>(y) * stride + x * 4, &px, 4);
    }
  }
  // Tells cairo that the pixels were changed behind its back, so that it does not use anything it
  // cached.
  cairo->surface_mark_dirty(s);
  std::string png;
  cairo->surface_write_to_png_stream(
      s,
      [](void* out, const unsigned char* bytes, unsigned int n) {
        // cairo hands over the PNG in pieces, so they are appended. The lambda must stay without
        // captures to convert to a C callback; the string arrives through the closure pointer.
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(bytes), n);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo->surface_destroy(s);
  return png;
}

}  // namespace Pictures
