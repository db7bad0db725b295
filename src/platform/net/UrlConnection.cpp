// Asynchronous HTTP requests on the run loop with libcurl's multi interface.
#include "platform/net/UrlConnection.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <stdexcept>
#include <variant>

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "platform/net/CurlLibrary.h"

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
    curl_ = CurlLibrary::get();
    if (!curl_) throw std::runtime_error("cannot create a network transfer");
    multi_ = curl_->multi_init();
    easy_ = curl_->easy_init();
    if (!multi_ || !easy_) {
      release();
      throw std::runtime_error("cannot create a network transfer");
    }
    error_[0] = '\0';
    max_body_ = request.max_body;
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
    timeout_ = request.timeout > 0 ? request.timeout : 60;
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
      if (name.find_first_of("\r\n:") != std::string::npos ||
          value.find_first_of("\r\n") != std::string::npos)
        continue;
      headers_ = curl_->slist_append(headers_, (name + ": " + value).c_str());
    }
    // The body goes at once; a large POST would otherwise wait for "100 Continue" first.
    headers_ = curl_->slist_append(headers_, "Expect:");
    curl_->easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    if (curl_->multi_add_handle(multi_, easy_) != CURLM_OK) {
      release();
      throw std::runtime_error("cannot start a network transfer");
    }
    app_ = app;
    loop_ = &app->loop();
    running_ = true;
    last_activity_ = Steady::now();
    loop_->addSource(this);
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
    announced_ = true;
    long code = 0;
    if (easy_) curl_->easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    pending_.emplace_back(Response{length, static_cast<int>(code)});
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

  void release() {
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

void UrlConnection::loadLibraryAhead() {
  CurlLibrary::loadAhead();
}

void UrlConnection::cancel() {
  transfer_->cancel();
}

bool UrlConnection::inFlight() const {
  return transfer_->inFlight();
}

}  // namespace platform
