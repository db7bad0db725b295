// Fuzz target: an interface layout file. Whatever the bytes, the loader answers the views it
// could make, each of which lays out and draws.
#include <cairo.h>

#include <cstdint>
#include <string>

#include "Fuzz_Support.h"
#include "app/Layout.h"
#include "platform/render/Renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::App();
  std::string text(reinterpret_cast<const char*>(data), size);
  auto views = Layout::loadText(text, "fuzz");
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
  cairo_t* cr = cairo_create(surface);
  for (const auto& [name, view] : views) {
    FUZZ_CHECK(view != nullptr);
    platform::Renderer::drawLayer(cr, *view, 0);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return 0;
}
