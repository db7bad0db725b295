// libevent, loaded at run time.
#include "platform/net/EventLibrary.h"

#include <dlfcn.h>

#include <string>

#include "platform/net/LoadedLibrary.h"

namespace platform {

namespace {

// The name Debian's package installs the library (core and extras, HTTP among them) under.
constexpr const char* kLibrary = "libevent-2.1.so.7";

// Runs at most once, through loading(): on the thread that ahead() starts, or inside the first
// get(). The shared future keeps its result, so a nullptr is final and no later request tries
// again.
const EventLibrary* load() {
  // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
  // instead of a transfer under way. RTLD_LOCAL keeps its names out of the lookup for libraries
  // loaded later.
  void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    log(std::string("Network: ") + kLibrary + " cannot be loaded (" + (why ? why : "?") + ")");
    return nullptr;
  }
  // Never unloaded: a transfer in flight may use it until the process ends.
  static EventLibrary lib;
  // Each name must match the function in its member's decltype, "event_new" for timer_new for
  // instance: findSymbol casts whatever address it finds, so the compiler cannot catch a mismatch.
  // The chain stops at the first name not found, leaving the later members null.
  bool all = findSymbol(handle, "event_base_new", lib.base_new) &&
             findSymbol(handle, "event_base_free", lib.base_free) &&
             findSymbol(handle, "event_base_loop", lib.base_loop) &&
             findSymbol(handle, "event_new", lib.timer_new) &&
             findSymbol(handle, "event_add", lib.timer_add) &&
             findSymbol(handle, "event_del", lib.timer_del) &&
             findSymbol(handle, "event_free", lib.timer_free) &&
             findSymbol(handle, "evhttp_connection_base_new", lib.connection_new) &&
             findSymbol(handle, "evhttp_connection_free", lib.connection_free) &&
             findSymbol(handle, "evhttp_connection_set_timeout_tv", lib.connection_set_timeout) &&
             findSymbol(handle, "evhttp_request_new", lib.request_new) &&
             findSymbol(handle, "evhttp_request_set_header_cb", lib.request_set_header_cb) &&
             findSymbol(handle, "evhttp_request_set_chunked_cb", lib.request_set_chunked_cb) &&
             findSymbol(handle, "evhttp_request_set_error_cb", lib.request_set_error_cb) &&
             findSymbol(handle, "evhttp_request_get_response_code", lib.request_code) &&
             findSymbol(handle, "evhttp_request_get_input_headers", lib.request_input_headers) &&
             findSymbol(handle, "evhttp_request_get_input_buffer", lib.request_input_buffer) &&
             findSymbol(handle, "evhttp_request_get_output_headers", lib.request_output_headers) &&
             findSymbol(handle, "evhttp_request_get_output_buffer", lib.request_output_buffer) &&
             findSymbol(handle, "evhttp_add_header", lib.add_header) &&
             findSymbol(handle, "evhttp_find_header", lib.find_header) &&
             findSymbol(handle, "evhttp_make_request", lib.make_request) &&
             findSymbol(handle, "evbuffer_get_length", lib.buffer_length) &&
             findSymbol(handle, "evbuffer_remove", lib.buffer_remove) &&
             findSymbol(handle, "evbuffer_add", lib.buffer_add);
  // A partly filled table is not handed out, because startPlain tests only the table's pointer and
  // then calls its members unchecked.
  if (!all) {
    log(std::string("Network: ") + kLibrary + " lacks a function this program uses");
    return nullptr;
  }
  return &lib;
}

// A local static is built on the first call, even with several threads calling, so loadAhead() and
// get() share one loading.
LoadingOnce<EventLibrary>& loading() {
  static LoadingOnce<EventLibrary> l(&load);
  return l;
}

}  // namespace

void EventLibrary::loadAhead() {
  loading().ahead();
}

const EventLibrary* EventLibrary::get() {
  return loading().get();
}

}  // namespace platform
