// ShownPictures: a walk over the shown view tree, then a small pool of decoding threads.
#include "platform/ShownPictures.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/Button.h"
#include "platform/Image.h"
#include "platform/ImageView.h"
#include "platform/PicturesAhead.h"
#include "platform/View.h"

namespace platform {

namespace {

// The largest number of threads the decoding takes: the first frame's pictures are a dozen or
// two of very different sizes, more threads would wait for the largest one all the same.
constexpr unsigned kThreads = 4;

bool overlaps(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

Rect intersection(const Rect& a, const Rect& b) {
  double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  double x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
}

// `origin`: where the view's frame sits in the root's coordinates; `clip`: what its clipping
// ancestors show, in the same coordinates.
void collect(const View& view, Point origin, const Rect& clip, std::set<Image*>& seen,
             std::vector<std::shared_ptr<Image>>& out) {
  if (view.isHidden() || view.alpha() <= 0) return;
  const Rect& f = view.frame();
  Rect here{origin.x, origin.y, f.width, f.height};
  auto take = [&](const std::shared_ptr<Image>& image) {
    if (image && !image->decoded() && seen.insert(image.get()).second) out.push_back(image);
  };
  if (overlaps(here, clip)) {
    if (auto* iv = dynamic_cast<const ImageView*>(&view)) {
      take(iv->image());
      for (const auto& frame : iv->animationImages()) take(frame);
    } else if (auto* button = dynamic_cast<const Button*>(&view)) {
      take(button->backgroundImage());
    }
  }
  Rect inner = view.clipsToBounds() ? intersection(clip, here) : clip;
  if (view.clipsToBounds() && (inner.width <= 0 || inner.height <= 0)) return;
  Rect b = view.bounds();
  for (const auto& sub : view.subviews()) {
    if (!sub) continue;
    Point o{origin.x + sub->frame().x - b.x, origin.y + sub->frame().y - b.y};
    collect(*sub, o, inner, seen, out);
  }
}

}  // namespace

int decodeShownPictures(const View& root, std::vector<std::string>* files) {
  std::set<Image*> seen;
  std::vector<std::shared_ptr<Image>> pending;
  const Rect& f = root.frame();
  collect(root, {0, 0}, {0, 0, f.width, f.height}, seen, pending);
  if (files)
    for (const auto& image : pending)
      if (!image->pendingFile().empty()) files->push_back(image->pendingFile());
  // Those decoded ahead already are not waited for here: the drawing takes each when it gets
  // to it, and draws what comes before meanwhile.
  std::erase_if(pending, [](const std::shared_ptr<Image>& image) {
    return PicturesAhead::holds(image->pendingFile());
  });
  if (pending.empty()) return 0;
  // The largest first, so that the threads end at about the same time.
  std::sort(pending.begin(), pending.end(), [](const auto& a, const auto& b) {
    return static_cast<long>(a->pixelWidth()) * a->pixelHeight() >
           static_cast<long>(b->pixelWidth()) * b->pixelHeight();
  });
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < pending.size(); i = next++) pending[i]->surface();
  };
  std::vector<std::thread> threads;
  unsigned n = std::min<unsigned>(kThreads, static_cast<unsigned>(pending.size()));
  for (unsigned t = 1; t < n; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads: this one does the rest
    }
  }
  work();
  for (std::thread& t : threads) t.join();
  // What the decoders freed in their threads' memory pools is given back.
  malloc_trim(0);
  return static_cast<int>(pending.size());
}

}  // namespace platform
