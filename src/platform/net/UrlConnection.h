// Asynchronous HTTP requests delivered on the main run loop: response, data pieces, then finished
// or failed. Plain HTTP to a numeric loopback address goes through libevent's HTTP client, every
// other request through libcurl's multi interface; each request in flight is an event source of
// the loop it was started on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct UrlRequest {
  std::string url;
  std::string method = "GET";  // "GET" or "POST"
  std::string body;            // sent with POST
  std::vector<std::pair<std::string, std::string>> headers;
  double timeout = 60;  // seconds without progress (real time) before the request fails
  // The largest body the caller takes: a response announcing more, or sending more, fails with
  // "The response is too large." and nothing beyond this is kept.
  std::size_t max_body = SIZE_MAX;

  static UrlRequest get(std::string url, double timeout);
  static UrlRequest post(std::string url, std::string body, std::string header_name,
                         std::string header_value, double timeout);
};

class UrlConnection;

// Receives the events of one request, in this order: one response, any number of data pieces, and
// then exactly one of finished or failed. Nothing arrives after `cancel`. Every call comes from
// the run loop, never from inside the constructor; the connection may be cancelled or destroyed
// from inside any of these calls.
class UrlConnectionDelegate {
 public:
  virtual ~UrlConnectionDelegate() = default;
  // `expected_length` is the announced body length, -1 when the server announces none.
  virtual void connectionDidReceiveResponse(UrlConnection& connection, int64_t expected_length) {
    (void)connection;
    (void)expected_length;
  }
  virtual void connectionDidReceiveData(UrlConnection& connection,
                                        std::span<const uint8_t> data) = 0;
  virtual void connectionDidFinishLoading(UrlConnection& connection) = 0;
  virtual void connectionDidFailWithError(UrlConnection& connection,
                                          const std::string& description) = 0;
};

class UrlConnection {
 public:
  // Starts the request at once on the current application's run loop. Throws std::logic_error
  // when there is no application and std::runtime_error when the transfer cannot be created;
  // problems with the address itself (an unsupported scheme, a host that does not resolve) are
  // reported later through `connectionDidFailWithError`.
  UrlConnection(UrlRequest request, UrlConnectionDelegate* delegate);
  // Destroying a connection cancels it.
  ~UrlConnection();
  UrlConnection(const UrlConnection&) = delete;
  UrlConnection& operator=(const UrlConnection&) = delete;

  // Stops the request; no further event reaches the delegate, even one already received.
  void cancel();
  // True from the start until the request is cancelled or its last event (finished or failed)
  // is being delivered, so a delegate may start the next request from inside that call.
  bool inFlight() const;
  const UrlRequest& request() const { return request_; }
  // The HTTP status of the response, known from `connectionDidReceiveResponse` on; 0 before,
  // and for a response that came without one.
  int statusCode() const { return status_; }

  // Begins loading, on a thread of its own, the library that requests to `base` go through, so
  // that the first request does not wait for it: libevent for plain HTTP to a numeric loopback
  // address (the program's own server), libcurl for any other.
  static void loadLibraryAhead(const std::string& base);

  class Transfer;

 private:
  UrlRequest request_;
  int status_ = 0;
  std::shared_ptr<Transfer> transfer_;
};

}  // namespace platform
