// Loaded_Libraries: libcurl and cairo, opened at run time by the names their packages install
// them under for programs built against these major versions.
#include "Loaded_Libraries.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>

namespace {

// The library, or nullptr with the reason on standard error. Never closed: transfers and
// pictures on other threads may use it until the process ends.
void* Open(const char* name) {
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    std::fprintf(stderr, "cirrodyne-server: %s cannot be loaded (%s)\n", name, why ? why : "?");
  }
  return handle;
}

template <typename F>
bool Find(void* handle, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(handle, name));
  return out != nullptr;
}

void Lacks(const char* name) {
  std::fprintf(stderr, "cirrodyne-server: %s lacks a function this program uses\n", name);
}

const Curl_Library* Load_Curl() {
  // libcurl's GnuTLS build first: the server already has GnuTLS mapped (libmicrohttpd starts it),
  // where the OpenSSL build would add libssl and libcrypto, some 3 MB resident once set up.
  const char* name = "libcurl-gnutls.so.4";
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    name = "libcurl.so.4";
    handle = Open(name);
  }
  if (!handle) return nullptr;
  static Curl_Library lib;
  decltype(&curl_global_init) global_init = nullptr;
  bool all = Find(handle, "curl_global_init", global_init) &&
             Find(handle, "curl_easy_init", lib.easy_init) &&
             Find(handle, "curl_easy_setopt", lib.easy_setopt) &&
             Find(handle, "curl_easy_perform", lib.easy_perform) &&
             Find(handle, "curl_easy_getinfo", lib.easy_getinfo) &&
             Find(handle, "curl_easy_strerror", lib.easy_strerror) &&
             Find(handle, "curl_easy_cleanup", lib.easy_cleanup);
  if (!all) {
    Lacks(name);
    return nullptr;
  }
  // The TLS library's start costs megabytes too; a server on synthetic weather never pays it.
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    std::fprintf(stderr, "cirrodyne-server: %s could not be set up\n", name);
    return nullptr;
  }
  return &lib;
}

const Cairo_Library* Load_Cairo() {
  constexpr const char* name = "libcairo.so.2";
  void* handle = Open(name);
  if (!handle) return nullptr;
  static Cairo_Library lib;
  bool all = Find(handle, "cairo_image_surface_create", lib.image_surface_create) &&
             Find(handle, "cairo_image_surface_create_from_png_stream",
                  lib.image_surface_create_from_png_stream) &&
             Find(handle, "cairo_image_surface_get_data", lib.image_surface_get_data) &&
             Find(handle, "cairo_image_surface_get_format", lib.image_surface_get_format) &&
             Find(handle, "cairo_image_surface_get_width", lib.image_surface_get_width) &&
             Find(handle, "cairo_image_surface_get_height", lib.image_surface_get_height) &&
             Find(handle, "cairo_image_surface_get_stride", lib.image_surface_get_stride) &&
             Find(handle, "cairo_surface_status", lib.surface_status) &&
             Find(handle, "cairo_surface_flush", lib.surface_flush) &&
             Find(handle, "cairo_surface_mark_dirty", lib.surface_mark_dirty) &&
             Find(handle, "cairo_surface_write_to_png_stream", lib.surface_write_to_png_stream) &&
             Find(handle, "cairo_surface_destroy", lib.surface_destroy);
  if (!all) {
    Lacks(name);
    return nullptr;
  }
  return &lib;
}

std::atomic<bool> curl_asked{false};

}  // namespace

// Loaded once for every thread: the global start is not safe to run twice at a time.
const Curl_Library* Curl_Library::Get() {
  curl_asked = true;
  static const Curl_Library* lib = Load_Curl();
  return lib;
}

bool Curl_Library::Asked() {
  return curl_asked;
}

const Cairo_Library* Cairo_Library::Get() {
  static const Cairo_Library* lib = Load_Cairo();
  return lib;
}
