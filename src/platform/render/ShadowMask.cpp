// ShadowMask: a shadow's blur over the columns of ink only, and its painting.
#include "platform/render/ShadowMask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace platform {

namespace {

// The blur along one axis as taps that sum to one: blurSurface's three box passes of radius r
// multiplied out, or below a sigma of one its three-tap kernel.
struct Kernel {
  std::vector<float> taps;
  int radius() const { return static_cast<int>(taps.size() / 2); }
};

// blurSurface's box radius for a sigma of one or more.
int boxRadius(double sigma) {
  return std::max(1, static_cast<int>(std::lround(-0.5 + std::sqrt(0.25 + sigma * sigma))));
}

Kernel kernelFor(double sigma) {
  Kernel k;
  if (!(sigma > 0.05)) {
    k.taps = {1};
    return k;
  }
  if (sigma < 1) {
    auto side = static_cast<float>(std::min(1.0 / 3, sigma * sigma / 2));
    k.taps = {side, 1 - 2 * side, side};
    return k;
  }
  const int r = boxRadius(sigma);
  std::vector<double> taps{1};
  for (int pass = 0; pass < 3; ++pass) {
    std::vector<double> wider(taps.size() + 2 * static_cast<std::size_t>(r), 0);
    for (std::size_t i = 0; i < taps.size(); ++i)
      for (int d = 0; d <= 2 * r; ++d)
        wider[i + static_cast<std::size_t>(d)] += taps[i] / (2 * r + 1);
    taps = std::move(wider);
  }
  k.taps.assign(taps.begin(), taps.end());
  return k;
}

// Each channel of `pixel` times a / 255, rounded as the drawing library rounds; two channels
// a multiplication.
inline std::uint32_t timesAlpha(std::uint32_t pixel, std::uint32_t a) {
  std::uint32_t rb = (pixel & 0xFF00FFu) * a + 0x800080u;
  rb = ((rb + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
  std::uint32_t ag = ((pixel >> 8) & 0xFF00FFu) * a + 0x800080u;
  ag = (ag + ((ag >> 8) & 0xFF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

}  // namespace

int ShadowMask::at(int x, int y) const {
  int c = x - x0;
  if (c < 0 || c >= columns()) return 0;
  int r = y - top[static_cast<std::size_t>(c)];
  if (r < 0 || r >= rows(c)) return 0;
  return coverage[from[static_cast<std::size_t>(c)] + static_cast<std::size_t>(r)];
}

std::size_t ShadowMask::bytes() const {
  return sizeof(ShadowMask) + coverage.size() + top.size() * sizeof(int) +
         from.size() * sizeof(std::uint32_t);
}

ShadowMask blurredCoverage(const std::uint8_t* layer, int w, int h, int stride, int left, int top,
                           int pw, int ph, double sigma) {
  ShadowMask mask;
  if (!layer || w <= 0 || h <= 0 || pw <= 0 || ph <= 0) return mask;
  const Kernel kernel = kernelFor(sigma);
  const int R = kernel.radius();
  const std::size_t W = static_cast<std::size_t>(w);

  // Working arrays kept between calls: a graph makes some fifty shadows in a row.
  struct Scratch {
    std::vector<int> first, last;
    std::vector<float> down, across;
    std::vector<std::uint32_t> down_from;
  };
  thread_local Scratch s;

  // The rows that hold ink in each column of the layer (first > last where there is none). Most
  // of a layer is clear: eight pixels are looked at together, and one by one only where they
  // hold ink.
  s.first.assign(W, h);
  s.last.assign(W, -1);
  int* first = s.first.data();
  int* last = s.last.data();
  constexpr std::uint64_t kAlphas = 0xFF000000FF000000ull;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = layer + static_cast<std::size_t>(y) * stride;
    std::size_t x = 0;
    for (; x < W; x += 8) {
      if (x + 8 <= W) {
        std::uint64_t q[4];
        std::memcpy(q, row + 4 * x, sizeof q);
        if (((q[0] | q[1] | q[2] | q[3]) & kAlphas) == 0) continue;
      }
      for (std::size_t i = x; i < std::min(W, x + 8); ++i) {
        std::uint32_t pixel;
        std::memcpy(&pixel, row + 4 * i, 4);
        if (pixel < 0x01000000u) continue;
        first[i] = std::min(first[i], y);
        last[i] = y;
      }
    }
  }

  // Down each inked column: its coverage blurred vertically over its rows and R more each side.
  s.down_from.assign(W + 1, 0);
  std::size_t total = 0;
  for (std::size_t x = 0; x < W; ++x) {
    s.down_from[x] = static_cast<std::uint32_t>(total);
    if (first[x] <= last[x]) total += static_cast<std::size_t>(last[x] - first[x] + 1 + 2 * R);
  }
  s.down_from[W] = static_cast<std::uint32_t>(total);
  s.down.assign(total, 0);
  for (std::size_t x = 0; x < W; ++x) {
    if (first[x] > last[x]) continue;
    const std::size_t n = static_cast<std::size_t>(last[x] - first[x] + 1);
    const std::uint8_t* p = layer + static_cast<std::size_t>(first[x]) * stride + 4 * x;
    float* out = s.down.data() + s.down_from[x];
    const float* taps = kernel.taps.data();
    const std::size_t count = kernel.taps.size();
    for (std::size_t i = 0; i < n; ++i) {
      std::uint32_t pixel;
      std::memcpy(&pixel, p + i * static_cast<std::size_t>(stride), 4);
      if (pixel < 0x01000000u) continue;
      const auto a = static_cast<float>(pixel >> 24);
      float* o = out + i;
      if (count == 7) {  // blurSurface's kernel at the screens' scale of two
        for (std::size_t j = 0; j < 7; ++j) o[j] += taps[j] * a;
      } else {
        for (std::size_t j = 0; j < count; ++j) o[j] += taps[j] * a;
      }
    }
  }
  // Across: each picture column gathers its neighbours' vertical sums, over the rows any of them
  // reaches, within the picture.
  const int X0 = std::max(0, left - R), X1 = std::min(pw, left + w + R);
  if (X1 <= X0) return mask;
  mask.x0 = X0;
  const std::size_t columns = static_cast<std::size_t>(X1 - X0);
  mask.top.assign(columns, 0);
  mask.from.assign(columns + 1, 0);
  auto inked = [&](int x) { return x >= 0 && x < w && first[x] <= last[x]; };
  std::size_t rows_total = 0;
  for (std::size_t c = 0; c < columns; ++c) {
    const int X = X0 + static_cast<int>(c);
    int a = std::numeric_limits<int>::max(), b = std::numeric_limits<int>::min();
    for (int d = -R; d <= R; ++d) {
      int x = X - left + d;
      if (!inked(x)) continue;
      a = std::min(a, top + first[x] - R);
      b = std::max(b, top + last[x] + R + 1);
    }
    a = std::max(a, 0);
    b = std::min(b, ph);
    mask.from[c] = static_cast<std::uint32_t>(rows_total);
    if (a < b) {
      mask.top[c] = a;
      rows_total += static_cast<std::size_t>(b - a);
    }
  }
  mask.from[columns] = static_cast<std::uint32_t>(rows_total);
  mask.coverage.resize(rows_total);
  for (std::size_t c = 0; c < columns; ++c) {
    const int n = mask.rows(static_cast<int>(c));
    if (n == 0) continue;
    const int X = X0 + static_cast<int>(c), a = mask.top[c];
    s.across.assign(static_cast<std::size_t>(n), 0);
    for (int d = -R; d <= R; ++d) {
      int x = X - left + d;
      if (!inked(x)) continue;
      const float k = kernel.taps[static_cast<std::size_t>(d + R)];
      const int qa = top + first[x] - R, qb = top + last[x] + R + 1;
      const int ya = std::max(a, qa), yb = std::min(a + n, qb);
      const float* in = s.down.data() + s.down_from[static_cast<std::size_t>(x)] + (ya - qa);
      float* acc = s.across.data() + (ya - a);
      for (int i = 0; i < yb - ya; ++i) acc[i] += k * in[i];
    }
    std::uint8_t* out = mask.coverage.data() + mask.from[c];
    const float* acc = s.across.data();
    for (int i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(std::min(255.0f, acc[i] + 0.5f));
  }
  return mask;
}

int blurReach(double sigma) {
  if (!(sigma > 0.05)) return 0;
  return sigma < 1 ? 1 : 3 * boxRadius(sigma);
}

std::uint32_t premultipliedPixel(double r, double g, double b, double a) {
  // As the drawing library makes a solid colour: 16 bits a channel, premultiplied, then the
  // high byte of each.
  auto clamp01 = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
  a = clamp01(a);
  auto high_byte = [](double v) {
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(v * 65535.0 + 0.5)) >> 8;
  };
  return high_byte(a) << 24 | high_byte(clamp01(r) * a) << 16 | high_byte(clamp01(g) * a) << 8 |
         high_byte(clamp01(b) * a);
}

void paintShadowMask(const ShadowMask& mask, std::uint32_t pixel, std::uint8_t* picture, int pw,
                     int ph, int stride, int dx, int dy) {
  if (!picture || pixel == 0) return;
  // The colour through each coverage, worked out once.
  std::uint32_t through[256];
  for (std::uint32_t cover = 0; cover < 256; ++cover) through[cover] = timesAlpha(pixel, cover);
  for (int c = 0; c < mask.columns(); ++c) {
    const int X = mask.x0 + c + dx;
    if (X < 0 || X >= pw) continue;
    const int t = mask.top[static_cast<std::size_t>(c)] + dy;
    const int ya = std::max(0, t), yb = std::min(ph, t + mask.rows(c));
    const std::uint8_t* m = mask.coverage.data() + mask.from[static_cast<std::size_t>(c)];
    std::uint8_t* column = picture + 4 * static_cast<std::size_t>(X);
    for (int y = ya; y < yb; ++y) {
      const std::uint32_t src = through[m[y - t]];
      if (src == 0) continue;
      // Over what is there. No channel passes 255: a premultiplied channel is at most its alpha,
      // and what is kept of the picture at most the rest.
      std::uint8_t* d = column + static_cast<std::size_t>(y) * stride;
      std::uint32_t dst;
      std::memcpy(&dst, d, 4);
      dst = (src >> 24) == 255 ? src : timesAlpha(dst, 255 - (src >> 24)) + src;
      std::memcpy(d, &dst, 4);
    }
  }
}

}  // namespace platform
