// Asynchronous HTTP requests on the run loop, with libevent's HTTP client or libcurl's multi
// interface.
#include "platform/net/UrlConnection.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <optional>
#include <stdexcept>
#include <variant>

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/EventLibrary.h"

namespace platform {

UrlRequest UrlRequest::get(std::string url, double timeout) {
  UrlRequest r;
  r.url = std::move(url);
  r.timeout = timeout;
  return r;
}

UrlRequest UrlRequest::post(std::string url, std::string body, std::string header_name,
                            std::string header_value, double timeout) {
  UrlRequest r;
  r.url = std::move(url);
  r.method = "POST";
  r.body = std::move(body);
  r.headers.emplace_back(std::move(header_name), std::move(header_value));
  r.timeout = timeout;
  return r;
}

namespace {

// The address without its query, so that tokens and identifiers sent as parameters stay out of the
// log.
std::string withoutQuery(const std::string& url) {
  return url.substr(0, url.find_first_of("?#"));
}

bool startsWithNoCase(const char* line, size_t length, const char* prefix) {
  size_t n = std::char_traits<char>::length(prefix);
  if (length < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// What a person can read in an alert, in the words the platform uses for the common failures.
std::string describe(const CurlLibrary& curl, CURLcode code, const char* detail) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return "The request timed out.";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "A server with the specified hostname could not be found.";
    case CURLE_COULDNT_CONNECT:
      return "Could not connect to the server.";
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return "unsupported URL";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
      return "The network connection was lost.";
    default:
      break;
  }
  if (detail && *detail) return detail;
  return curl.easy_strerror(code);
}

// A header line the caller's text could not turn into more lines.
bool headerFits(const std::string& name, const std::string& value) {
  return name.find_first_of("\r\n:") == std::string::npos &&
         value.find_first_of("\r\n") == std::string::npos;
}

bool equalsNoCase(const std::string& a, const char* b) {
  return a.size() == std::char_traits<char>::length(b) && startsWithNoCase(a.c_str(), a.size(), b);
}

// Where a request goes when libevent takes it: plain HTTP to a numeric loopback address.
struct PlainTarget {
  std::string host;  // "127.0.0.1", "::1"
  uint16_t port = 80;
  std::string host_header;  // as libcurl writes it: the port only when it is not 80
  std::string target;       // path and query
};

// The address as libevent takes it, or nothing for every other address (a name, another
// machine, https, user names, characters libcurl would refuse or encode), which libcurl takes.
std::optional<PlainTarget> plainTarget(const std::string& url) {
  constexpr std::string_view scheme = "http://";
  if (url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
      return std::nullopt;
  size_t end = url.find_first_of("/?#", scheme.size());
  std::string authority = url.substr(scheme.size(), end - scheme.size());
  std::string rest = end == std::string::npos ? "" : url.substr(end);
  rest = rest.substr(0, rest.find('#'));
  if (rest.empty() || rest[0] != '/') rest = "/" + rest;
  if (authority.find('@') != std::string::npos) return std::nullopt;
  PlainTarget t;
  std::string port;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos || authority.substr(1, close - 1) != "::1") return std::nullopt;
    t.host = "::1";
    port = authority.substr(close + 1);
  } else {
    size_t colon = authority.find(':');
    t.host = authority.substr(0, colon);
    port = colon == std::string::npos ? "" : authority.substr(colon);
    in_addr addr{};
    if (inet_pton(AF_INET, t.host.c_str(), &addr) != 1 || (ntohl(addr.s_addr) >> 24) != 127)
      return std::nullopt;
  }
  if (!port.empty()) {
    if (port[0] != ':' || port.size() < 2 || port.size() > 6) return std::nullopt;
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(port.data() + 1, port.data() + port.size(), value);
    if (ec != std::errc() || ptr != port.data() + port.size() || value == 0 || value > 65535)
      return std::nullopt;
    t.port = static_cast<uint16_t>(value);
  }
  std::string host = t.host == "::1" ? "[::1]" : t.host;
  t.host_header = t.port == 80 ? host : host + ":" + std::to_string(t.port);
  t.target = rest;
  return t;
}

// libcurl would send a request through a proxy named in the environment; such requests stay
// libcurl's.
bool proxyInEnvironment() {
  for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// A redirect's address, from its Location and the address it answers.
std::string redirected(const std::string& from, const std::string& location) {
  if (location.find("://") != std::string::npos) return location;
  size_t authority_end = from.find_first_of("/?#", from.find("://") + 3);
  std::string origin = from.substr(0, authority_end);
  if (!location.empty() && location[0] == '/') return origin + location;
  std::string path = authority_end == std::string::npos ? "/" : from.substr(authority_end);
  path = path.substr(0, path.find_first_of("?#"));
  return origin + path.substr(0, path.rfind('/') + 1) + location;
}

constexpr int kMaxRedirects = 10;

}  // namespace

// One request in flight. It is the event source the loop polls; the public handle only points to
// it, so that the handle can be destroyed from inside a delegate call while the transfer is still
// delivering.
class UrlConnection::Transfer : public EventSource, public std::enable_shared_from_this<Transfer> {
 public:
  struct Response {
    int64_t length;
    int status;
  };
  struct Data {
    std::vector<uint8_t> bytes;
  };
  struct Finished {};
  struct Failed {
    std::string description;
  };
  using Event = std::variant<Response, Data, Finished, Failed>;

  Transfer(UrlConnection* owner, UrlConnectionDelegate* delegate)
      : owner_(owner), delegate_(delegate) {}

  ~Transfer() override { release(); }

  void start(const UrlRequest& request) {
    Application* app = Application::currentOrNull();
    if (!app) throw std::logic_error("UrlConnection needs a running application");
    timeout_ = request.timeout > 0 ? request.timeout : 60;
    max_body_ = request.max_body;
    if (!startPlain(request)) startCurl(request);
    app_ = app;
    loop_ = &app->loop();
    running_ = true;
    last_activity_ = Steady::now();
    loop_->addSource(this);
  }

  // libcurl's transfer, for every request libevent does not take.
  void startCurl(const UrlRequest& request) {
    curl_ = CurlLibrary::get();
    if (!curl_) throw std::runtime_error("cannot create a network transfer");
    multi_ = curl_->multi_init();
    easy_ = curl_->easy_init();
    if (!multi_ || !easy_) {
      release();
      throw std::runtime_error("cannot create a network transfer");
    }
    error_[0] = '\0';
    curl_->easy_setopt(easy_, CURLOPT_URL, request.url.c_str());
    curl_->easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_->easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_->easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_->easy_setopt(easy_, CURLOPT_MAXREDIRS, 10L);
    curl_->easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_->easy_setopt(easy_, CURLOPT_USERAGENT, "Cirrodyne");
    curl_->easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
    curl_->easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::onData);
    curl_->easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_->easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_->easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    auto connect_ms = static_cast<long>(std::min(timeout_ * 1000.0, 3.6e6));
    curl_->easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, std::max(connect_ms, 1L));
    if (request.method == "POST") {
      curl_->easy_setopt(easy_, CURLOPT_POST, 1L);
      curl_->easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
      curl_->easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    } else if (request.method != "GET") {
      curl_->easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    for (const auto& [name, value] : request.headers) {
      // A line break in a header would start a header of the caller's text's choosing.
      if (!headerFits(name, value)) continue;
      headers_ = curl_->slist_append(headers_, (name + ": " + value).c_str());
    }
    // The body goes at once; a large POST would otherwise wait for "100 Continue" first.
    headers_ = curl_->slist_append(headers_, "Expect:");
    curl_->easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    if (curl_->multi_add_handle(multi_, easy_) != CURLM_OK) {
      release();
      throw std::runtime_error("cannot start a network transfer");
    }
  }

  // libevent's transfer: plain HTTP to a numeric loopback address, with no proxy in the
  // environment. False when the request is not such a one, or libevent cannot take it.
  bool startPlain(const UrlRequest& request) {
    if (request.method != "GET" && request.method != "POST") return false;
    std::optional<PlainTarget> target = plainTarget(request.url);
    if (!target || proxyInEnvironment()) return false;
    ev_ = EventLibrary::get();
    if (!ev_) return false;
    base_ = ev_->base_new();
    timer_ = base_ ? ev_->timer_new(base_, -1, 0, &Transfer::onPlainTimer, this) : nullptr;
    if (!timer_) {
      releasePlain();
      ev_ = nullptr;
      return false;
    }
    plain_ = request;
    if (!sendPlain(*target)) {
      releasePlain();
      ev_ = nullptr;
      return false;
    }
    return true;
  }

  bool sendPlain(const PlainTarget& target) {
    conn_ = ev_->connection_new(base_, nullptr, target.host.c_str(), target.port);
    if (!conn_) return false;
    timeval idle = toTimeval(timeout_);
    ev_->connection_set_timeout(conn_, &idle);
    req_ = ev_->request_new(&Transfer::onPlainDone, this);
    if (!req_) return false;
    ev_->request_set_header_cb(req_, &Transfer::onPlainHeader);
    ev_->request_set_chunked_cb(req_, &Transfer::onPlainData);
    ev_->request_set_error_cb(req_, &Transfer::onPlainError);
    evkeyvalq* out = ev_->request_output_headers(req_);
    ev_->add_header(out, "Host", target.host_header.c_str());
    ev_->add_header(out, "User-Agent", "Cirrodyne");
    ev_->add_header(out, "Accept", "*/*");
    bool post = plain_.method == "POST", typed = false;
    for (const auto& [name, value] : plain_.headers) {
      if (!headerFits(name, value) || name.empty()) continue;
      typed = typed || equalsNoCase(name, "content-type");
      ev_->add_header(out, name.c_str(), value.c_str());
    }
    if (post) {
      // As libcurl sends a body it is given without a type.
      if (!typed) ev_->add_header(out, "Content-Type", "application/x-www-form-urlencoded");
      ev_->add_header(out, "Content-Length", std::to_string(plain_.body.size()).c_str());
      ev_->buffer_add(ev_->request_output_buffer(req_), plain_.body.data(), plain_.body.size());
    }
    plain_state_ = PlainState::Waiting;
    plain_error_.reset();
    redirect_.clear();
    // On failure libevent has freed the request.
    if (ev_->make_request(conn_, req_, post ? EVHTTP_REQ_POST : EVHTTP_REQ_GET,
                          target.target.c_str()) != 0) {
      req_ = nullptr;
      return false;
    }
    return true;
  }

  // The handle goes away or the caller stops the request: nothing more is delivered.
  void cancel() {
    cancelled_ = true;
    delegate_ = nullptr;
    pending_.clear();
    stop();
  }

  void detach() {
    owner_ = nullptr;
    cancel();
  }

  bool busy() const override { return running_ && !cancelled_; }

  bool poll(double seconds) override {
    if (!running_ || cancelled_) return false;
    // The loop holds only a plain pointer; this keeps the transfer alive while its delegate runs.
    std::shared_ptr<Transfer> self = shared_from_this();
    double left = timeout_ - secondsSince(last_activity_);
    double wait = std::clamp(std::min(seconds, left), 0.0, 1.0);
    if (ev_) {
      pollPlain(wait);
      return deliver();
    }
    if (wait > 0)
      curl_->multi_poll(multi_, nullptr, 0, static_cast<int>(std::ceil(wait * 1000)), nullptr);
    int still = 0;
    curl_->multi_perform(multi_, &still);
    int queued = 0;
    while (CURLMsg* msg = curl_->multi_info_read(multi_, &queued)) {
      if (msg->msg != CURLMSG_DONE || msg->easy_handle != easy_) continue;
      CURLcode result = msg->data.result;
      if (too_large_) {
        pending_.emplace_back(Failed{"The response is too large."});
      } else if (result == CURLE_OK) {
        if (!announced_) queueResponse(-1);
        pending_.emplace_back(Finished{});
      } else {
        pending_.emplace_back(Failed{describe(*curl_, result, error_)});
      }
      stop();
      break;
    }
    if (running_ && secondsSince(last_activity_) >= timeout_) {
      pending_.emplace_back(Failed{describe(*curl_, CURLE_OPERATION_TIMEDOUT, nullptr)});
      stop();
    }
    return deliver();
  }

 private:
  using Steady = std::chrono::steady_clock;
  static double secondsSince(Steady::time_point t) {
    return std::chrono::duration<double>(Steady::now() - t).count();
  }

  void queueResponse(int64_t length) {
    long code = 0;
    if (easy_) curl_->easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    queueResponse(length, static_cast<int>(code));
  }

  void queueResponse(int64_t length, int code) {
    announced_ = true;
    pending_.emplace_back(Response{length, code});
  }

  static timeval toTimeval(double seconds) {
    auto whole = static_cast<time_t>(seconds);
    return timeval{whole, static_cast<suseconds_t>((seconds - static_cast<double>(whole)) * 1e6)};
  }

  // libevent's side of poll: waits up to `wait` for the connection's events, then acts on what the
  // request came to. Its callbacks only note what happened.
  void pollPlain(double wait) {
    if (wait > 0) {
      timeval tv = toTimeval(wait);
      ev_->timer_add(timer_, &tv);
      ev_->base_loop(base_, EVLOOP_ONCE);
      ev_->timer_del(timer_);
    } else {
      ev_->base_loop(base_, EVLOOP_NONBLOCK);
    }
    if (plain_state_ == PlainState::Redirected) {
      followRedirect();
    } else if (too_large_) {
      pending_.emplace_back(Failed{"The response is too large."});
      stop();
    } else if (plain_state_ == PlainState::Done) {
      if (!announced_) queueResponse(-1, 0);
      pending_.emplace_back(Finished{});
      stop();
    } else if (plain_state_ == PlainState::Failed) {
      pending_.emplace_back(Failed{plainFailure()});
      stop();
    }
    if (running_ && secondsSince(last_activity_) >= timeout_) {
      pending_.emplace_back(Failed{"The request timed out."});
      stop();
    }
  }

  // What libcurl would have said of the same failure.
  std::string plainFailure() const {
    if (!plain_error_) return "Could not connect to the server.";
    if (*plain_error_ == EVREQ_HTTP_TIMEOUT) return "The request timed out.";
    return "The network connection was lost.";
  }

  // Followed as libcurl follows it: at most ten times; a POST answered with 301, 302 or 303 asked
  // again as a GET; an address libevent does not take handed to libcurl.
  void followRedirect() {
    if (++redirects_ > kMaxRedirects) {
      pending_.emplace_back(Failed{"Maximum (10) redirects followed"});
      stop();
      return;
    }
    int code = redirect_code_;
    plain_.url = redirected(plain_.url, redirect_);
    if (plain_.method == "POST" && (code == 301 || code == 302 || code == 303)) {
      plain_.method = "GET";
      plain_.body.clear();
    }
    if (conn_) ev_->connection_free(conn_);
    conn_ = nullptr;
    req_ = nullptr;
    std::optional<PlainTarget> target = plainTarget(plain_.url);
    if (target && sendPlain(*target)) return;
    releasePlain();
    ev_ = nullptr;
    try {
      startCurl(plain_);
    } catch (const std::exception&) {
      pending_.emplace_back(Failed{"unsupported URL"});
      stop();
    }
  }

  static void onPlainTimer(evutil_socket_t, short, void*) {}

  static int onPlainHeader(evhttp_request* req, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const EventLibrary& ev = *t->ev_;
    t->last_activity_ = Steady::now();
    int code = ev.request_code(req);
    evkeyvalq* in = ev.request_input_headers(req);
    const char* location = ev.find_header(in, "Location");
    if (location && (code == 301 || code == 302 || code == 303 || code == 307 || code == 308)) {
      t->redirect_ = location;
      t->redirect_code_ = code;
      return 0;
    }
    int64_t announced = -1;
    const char* length = ev.find_header(in, "Content-Length");
    const char* coding = ev.find_header(in, "Transfer-Encoding");
    if (length && !coding) {
      std::string_view text(length);
      uint64_t value = 0;
      auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (ec == std::errc() && ptr == text.data() + text.size() && value <= INT64_MAX)
        announced = static_cast<int64_t>(value);
    }
    // A body announced larger than the caller takes is not fetched at all.
    if (announced >= 0 && static_cast<uint64_t>(announced) > t->max_body_) {
      t->too_large_ = true;
      return -1;
    }
    t->queueResponse(announced, code);
    return 0;
  }

  static void onPlainData(evhttp_request* req, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->last_activity_ = Steady::now();
    t->takePlainBody(req);
  }

  void takePlainBody(evhttp_request* req) {
    evbuffer* in = ev_->request_input_buffer(req);
    size_t length = ev_->buffer_length(in);
    if (length == 0) return;
    std::vector<uint8_t> bytes(length);
    ev_->buffer_remove(in, bytes.data(), length);
    // A redirect's own body is not the answer; nothing beyond the caller's limit is kept.
    if (!redirect_.empty() || too_large_) return;
    if (length > max_body_ - std::min(max_body_, received_)) {
      too_large_ = true;
      return;
    }
    received_ += length;
    pending_.emplace_back(Data{std::move(bytes)});
  }

  static void onPlainError(evhttp_request_error error, void* user) {
    static_cast<Transfer*>(user)->plain_error_ = error;
  }

  // libevent frees the request once this returns.
  static void onPlainDone(evhttp_request* req, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->req_ = nullptr;
    t->last_activity_ = Steady::now();
    if (t->too_large_) {
      t->plain_state_ = PlainState::Done;
      return;
    }
    if (!req || t->ev_->request_code(req) == 0) {
      t->plain_state_ = PlainState::Failed;
      return;
    }
    t->takePlainBody(req);
    t->plain_state_ = t->redirect_.empty() ? PlainState::Done : PlainState::Redirected;
  }

  // Hands the queued events to the delegate one by one; a cancel or the handle's destruction
  // inside a call ends the delivery.
  bool deliver() {
    bool delivered = false;
    while (!pending_.empty() && !cancelled_ && delegate_ && owner_) {
      Event event = std::move(pending_.front());
      pending_.pop_front();
      delivered = true;
      UrlConnection& connection = *owner_;
      if (auto* r = std::get_if<Response>(&event)) {
        connection.status_ = r->status;
        delegate_->connectionDidReceiveResponse(connection, r->length);
      } else if (auto* d = std::get_if<Data>(&event)) {
        delegate_->connectionDidReceiveData(connection, d->bytes);
      } else if (std::holds_alternative<Finished>(event)) {
        finished_ = true;
        delegate_->connectionDidFinishLoading(connection);
      } else if (auto* f = std::get_if<Failed>(&event)) {
        finished_ = true;
        log("UrlConnection failed: " + f->description);
        delegate_->connectionDidFailWithError(connection, f->description);
      }
    }
    return delivered;
  }

  // Ends the transfer on the network side and leaves the loop. Never called from inside a libcurl
  // callback.
  void stop() {
    if (running_ && loop_ && Application::currentOrNull() == app_) loop_->removeSource(this);
    running_ = false;
    release();
  }

  void releasePlain() {
    if (!ev_) return;
    // Freeing the connection frees a request still in flight on it, without its callbacks.
    if (conn_) ev_->connection_free(conn_);
    if (timer_) ev_->timer_free(timer_);
    if (base_) ev_->base_free(base_);
    conn_ = nullptr;
    req_ = nullptr;
    timer_ = nullptr;
    base_ = nullptr;
  }

  void release() {
    releasePlain();
    if (multi_ && easy_) curl_->multi_remove_handle(multi_, easy_);
    if (easy_) curl_->easy_cleanup(easy_);
    if (multi_) curl_->multi_cleanup(multi_);
    if (headers_) curl_->slist_free_all(headers_);
    easy_ = nullptr;
    multi_ = nullptr;
    headers_ = nullptr;
  }

  static size_t onHeader(char* line, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t length = size * count;
    t->last_activity_ = Steady::now();
    if (startsWithNoCase(line, length, "location:")) t->location_seen_ = true;
    bool blank =
        (length == 2 && line[0] == '\r' && line[1] == '\n') || (length == 1 && line[0] == '\n');
    if (!blank) return length;
    long code = 0;
    t->curl_->easy_getinfo(t->easy_, CURLINFO_RESPONSE_CODE, &code);
    bool location = t->location_seen_;
    t->location_seen_ = false;
    // Interim answers ("100 Continue"), a proxy's tunnel answer and redirects that libcurl
    // follows are not the response the caller asked for.
    if (code == 0 || code / 100 == 1) return length;
    if (location && (code == 301 || code == 302 || code == 303 || code == 307 || code == 308))
      return length;
    curl_off_t announced = -1;
    t->curl_->easy_getinfo(t->easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    // A body announced larger than the caller takes is not fetched at all.
    if (announced >= 0 && static_cast<uint64_t>(announced) > t->max_body_) {
      t->too_large_ = true;
      return 0;
    }
    // A later block (trailers after a chunked body) announces nothing new.
    if (!t->announced_) t->queueResponse(announced >= 0 ? static_cast<int64_t>(announced) : -1);
    return length;
  }

  static size_t onData(char* bytes, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t length = size * count;
    t->last_activity_ = Steady::now();
    if (!t->announced_) t->queueResponse(-1);
    // Beyond the caller's limit the transfer ends here and fails: nothing more is kept.
    if (length > t->max_body_ - std::min(t->max_body_, t->received_)) {
      t->too_large_ = true;
      return 0;
    }
    t->received_ += length;
    if (length > 0) {
      auto* p = reinterpret_cast<const uint8_t*>(bytes);
      t->pending_.emplace_back(Data{std::vector<uint8_t>(p, p + length)});
    }
    return length;
  }

  UrlConnection* owner_;
  UrlConnectionDelegate* delegate_;
  Application* app_ = nullptr;
  RunLoop* loop_ = nullptr;
  const CurlLibrary* curl_ = nullptr;
  // libevent's transfer, when it took the request; libcurl's members stay empty then.
  enum class PlainState { Waiting, Done, Failed, Redirected };
  const EventLibrary* ev_ = nullptr;
  event_base* base_ = nullptr;
  event* timer_ = nullptr;
  evhttp_connection* conn_ = nullptr;
  evhttp_request* req_ = nullptr;
  UrlRequest plain_;
  PlainState plain_state_ = PlainState::Waiting;
  std::optional<evhttp_request_error> plain_error_;
  std::string redirect_;
  int redirect_code_ = 0;
  int redirects_ = 0;
  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  curl_slist* headers_ = nullptr;
  char error_[CURL_ERROR_SIZE] = {};
  std::deque<Event> pending_;
  double timeout_ = 60;
  std::size_t max_body_ = SIZE_MAX;
  std::size_t received_ = 0;
  bool too_large_ = false;
  Steady::time_point last_activity_;
  bool running_ = false;
  bool cancelled_ = false;
  bool finished_ = false;
  bool announced_ = false;
  bool location_seen_ = false;

 public:
  bool inFlight() const { return !cancelled_ && !finished_; }
};

UrlConnection::UrlConnection(UrlRequest request, UrlConnectionDelegate* delegate)
    : request_(std::move(request)), transfer_(std::make_shared<Transfer>(this, delegate)) {
  log("UrlConnection " + request_.method + " " + withoutQuery(request_.url));
  transfer_->start(request_);
}

UrlConnection::~UrlConnection() {
  transfer_->detach();
}

void UrlConnection::loadLibraryAhead(const std::string& base) {
  if (plainTarget(base) && !proxyInEnvironment())
    EventLibrary::loadAhead();
  else
    CurlLibrary::loadAhead();
}

void UrlConnection::cancel() {
  transfer_->cancel();
}

bool UrlConnection::inFlight() const {
  return transfer_->inFlight();
}

}  // namespace platform
