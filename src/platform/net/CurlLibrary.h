// libcurl as the program loads it: when the first request needs it, or on a thread of its own
// once a window has shown its first frame, not with the program. Loaded with the program, its two
// dozen libraries (TLS, Kerberos, LDAP, SSH, IDN) were a sixth of the time to the first window;
// loaded while the screens were built, they slowed the building.
#pragma once

#include <curl/curl.h>

namespace platform {

struct CurlLibrary {
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&curl_multi_init) multi_init = nullptr;
  decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&curl_multi_poll) multi_poll = nullptr;
  decltype(&curl_multi_perform) multi_perform = nullptr;
  decltype(&curl_multi_info_read) multi_info_read = nullptr;
  decltype(&curl_multi_cleanup) multi_cleanup = nullptr;

  // The library, loaded and set up once (waiting for a loading that has begun); nullptr where it
  // cannot be loaded, which is logged once.
  static const CurlLibrary* get();
  // Begins the loading on a thread of its own, so that the first request does not wait for it.
  static void loadAhead();
};

}  // namespace platform
