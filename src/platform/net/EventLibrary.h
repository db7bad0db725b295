// libevent's HTTP client, loaded at run time: the transport of the requests to a server on this
// machine's loopback over plain HTTP (the program's own server), which libcurl would cost two dozen
// libraries for. libevent needs no library but the C library's.
#pragma once

#include <event2/buffer.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/keyvalq_struct.h>

namespace platform {

struct EventLibrary {
  decltype(&event_base_new) base_new = nullptr;
  decltype(&event_base_free) base_free = nullptr;
  decltype(&event_base_loop) base_loop = nullptr;
  decltype(&event_new) timer_new = nullptr;
  decltype(&event_add) timer_add = nullptr;
  decltype(&event_del) timer_del = nullptr;
  decltype(&event_free) timer_free = nullptr;
  decltype(&evhttp_connection_base_new) connection_new = nullptr;
  decltype(&evhttp_connection_free) connection_free = nullptr;
  decltype(&evhttp_connection_set_timeout_tv) connection_set_timeout = nullptr;
  decltype(&evhttp_request_new) request_new = nullptr;
  decltype(&evhttp_request_set_header_cb) request_set_header_cb = nullptr;
  decltype(&evhttp_request_set_chunked_cb) request_set_chunked_cb = nullptr;
  decltype(&evhttp_request_set_error_cb) request_set_error_cb = nullptr;
  decltype(&evhttp_request_get_response_code) request_code = nullptr;
  decltype(&evhttp_request_get_input_headers) request_input_headers = nullptr;
  decltype(&evhttp_request_get_input_buffer) request_input_buffer = nullptr;
  decltype(&evhttp_request_get_output_headers) request_output_headers = nullptr;
  decltype(&evhttp_request_get_output_buffer) request_output_buffer = nullptr;
  decltype(&evhttp_add_header) add_header = nullptr;
  decltype(&evhttp_find_header) find_header = nullptr;
  decltype(&evhttp_make_request) make_request = nullptr;
  decltype(&evbuffer_get_length) buffer_length = nullptr;
  decltype(&evbuffer_remove) buffer_remove = nullptr;
  decltype(&evbuffer_add) buffer_add = nullptr;

  // The library, loaded once (waiting for a loading that has begun); nullptr where it cannot be
  // loaded, which is logged once. Such requests then go to libcurl.
  static const EventLibrary* get();
  // Begins the loading on a thread of its own, so that the first request does not wait for it.
  static void loadAhead();
};

}  // namespace platform
