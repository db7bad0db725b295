// Loaded_Libraries: libcurl and cairo as the server loads them, when first used, not with the
// program. Linked, they and what they pull in (OpenSSL, pixman, X11, freetype) were some 4 MB of
// the resident pages of a server that only answers the weather from a window.
#pragma once

#include <cairo.h>
#include <curl/curl.h>

// libcurl's calls the gateway makes, set up (its global start run) once for every thread.
struct Curl_Library {
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;

  // The library, loaded on the first call; nullptr where it cannot be loaded, which is logged
  // once.
  static const Curl_Library* Get();
  // Whether Get() has been called: until then a call that needs no transfer spares the loading.
  static bool Asked();
};

// cairo's calls that read and write the sources' PNG pictures.
struct Cairo_Library {
  decltype(&cairo_image_surface_create) image_surface_create = nullptr;
  decltype(&cairo_image_surface_create_from_png_stream) image_surface_create_from_png_stream =
      nullptr;
  decltype(&cairo_image_surface_get_data) image_surface_get_data = nullptr;
  decltype(&cairo_image_surface_get_format) image_surface_get_format = nullptr;
  decltype(&cairo_image_surface_get_width) image_surface_get_width = nullptr;
  decltype(&cairo_image_surface_get_height) image_surface_get_height = nullptr;
  decltype(&cairo_image_surface_get_stride) image_surface_get_stride = nullptr;
  decltype(&cairo_surface_status) surface_status = nullptr;
  decltype(&cairo_surface_flush) surface_flush = nullptr;
  decltype(&cairo_surface_mark_dirty) surface_mark_dirty = nullptr;
  decltype(&cairo_surface_write_to_png_stream) surface_write_to_png_stream = nullptr;
  decltype(&cairo_surface_destroy) surface_destroy = nullptr;

  static const Cairo_Library* Get();
};
