// What an X window shows, as a PNG for the documentation.
#include "e2e/Window_Picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <cstdint>
#include <filesystem>

#include "e2e/Harness.h"

namespace e2e {

// Copies the window's pixels from the X server into a cairo surface and lets cairo encode that as
// the PNG. Both early returns come before anything here is allocated, so they have nothing to
// free.
bool saveWindowPicture(Display* display, unsigned long window, const std::string& name) {
  XWindowAttributes a;
  if (!display || !XGetWindowAttributes(display, window, &a)) return false;
  XImage* image = XGetImage(display, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
  unsigned char* p = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  // Rows lie stride bytes apart, not necessarily width times 4, so each row's address is computed
  // from the stride.
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      reinterpret_cast<uint32_t*>(p + y * stride)[x] =
          static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
  // Cairo has to be told that its pixels were written directly.
  cairo_surface_mark_dirty(s);
  XDestroyImage(image);
  std::string folder = binaryDir() + "/desktop-screenshots";
  std::filesystem::create_directories(folder);
  bool ok =
      cairo_surface_write_to_png(s, (folder + "/" + name + ".png").c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace e2e
