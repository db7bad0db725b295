// libcurl, loaded at run time.
#include "platform/net/CurlLibrary.h"

#include <dlfcn.h>

#include <string>

#include "platform/net/LoadedLibrary.h"

namespace platform {

namespace {

// The names the library's packages install it under for programs built against this major
// version, the one built with GnuTLS first: its TLS library comes with few others, and sets
// itself up lightly, where the OpenSSL build brings two dozen libraries and OpenSSL's start
// (some 0.8 MB more of the window's resident memory). The same functions in both.
constexpr const char* kLibraries[] = {"libcurl-gnutls.so.4", "libcurl.so.4"};

const CurlLibrary* load() {
  void* handle = nullptr;
  const char* loaded = kLibraries[0];
  std::string why;
  for (const char* name : kLibraries) {
    loaded = name;
    handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle) break;
    const char* error = dlerror();
    why += std::string(why.empty() ? "" : "; ") + (error ? error : "?");
  }
  if (!handle) {
    log(std::string("Network: libcurl cannot be loaded (") + why + ")");
    return nullptr;
  }
  // Never unloaded: transfers and libcurl's own threads may use it until the process ends.
  static CurlLibrary lib;
  decltype(&curl_global_init) global_init = nullptr;
  bool all = findSymbol(handle, "curl_global_init", global_init) &&
             findSymbol(handle, "curl_easy_init", lib.easy_init) &&
             findSymbol(handle, "curl_easy_setopt", lib.easy_setopt) &&
             findSymbol(handle, "curl_easy_getinfo", lib.easy_getinfo) &&
             findSymbol(handle, "curl_easy_strerror", lib.easy_strerror) &&
             findSymbol(handle, "curl_easy_cleanup", lib.easy_cleanup) &&
             findSymbol(handle, "curl_slist_append", lib.slist_append) &&
             findSymbol(handle, "curl_slist_free_all", lib.slist_free_all) &&
             findSymbol(handle, "curl_multi_init", lib.multi_init) &&
             findSymbol(handle, "curl_multi_add_handle", lib.multi_add_handle) &&
             findSymbol(handle, "curl_multi_remove_handle", lib.multi_remove_handle) &&
             findSymbol(handle, "curl_multi_poll", lib.multi_poll) &&
             findSymbol(handle, "curl_multi_perform", lib.multi_perform) &&
             findSymbol(handle, "curl_multi_info_read", lib.multi_info_read) &&
             findSymbol(handle, "curl_multi_cleanup", lib.multi_cleanup);
  if (!all) {
    log(std::string("Network: ") + loaded + " lacks a function this program uses");
    return nullptr;
  }
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    log(std::string("Network: ") + loaded + " could not be set up");
    return nullptr;
  }
  return &lib;
}

LoadingOnce<CurlLibrary>& loading() {
  static LoadingOnce<CurlLibrary> l(&load);
  return l;
}

}  // namespace

void CurlLibrary::loadAhead() {
  loading().ahead();
}

const CurlLibrary* CurlLibrary::get() {
  return loading().get();
}

}  // namespace platform
