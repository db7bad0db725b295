// Upstream: libcurl transfers with the retry, budget and backoff rules.
#include "Upstream.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "Loaded_Libraries.h"

namespace {

namespace Limits = Gateway_Limits;

// Fetches URLs over HTTP with libcurl, within a daily allowance. Get takes one unit of budget,
// then runs Attempt until it succeeds, meets a final status or runs out of retries. Attempt opens
// its own handle, and On_Data gathers the body into a Transfer on Attempt's stack. The budget day
// and its counter are shared by all callers and guarded by mutex_, which is not held during
// transfers or back-off sleeps.
struct Transfer {
  std::string body;
  std::size_t limit;
  bool too_big = false;
};

std::size_t On_Data(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t bytes = size * n;
  // Checked before appending, so the body never grows past the limit; exactly limit bytes still
  // pass.
  if (t->body.size() + bytes > t->limit) {
    t->too_big = true;
    return 0;  // ends the transfer
  }
  t->body.append(data, bytes);
  return bytes;
}

bool Retryable(long status) {
  return status == 0 || status == 429 || status >= 500;
}

// Addresses in log lines lose their query, which may be long.
std::string Short(const std::string& url) {
  return url.substr(0, std::min(url.find('?'), std::size_t{160}));
}

// The scheme and authority of an address: the source whose silence is remembered.
std::string Source_Of(const std::string& url) {
  std::size_t scheme = url.find("://");
  std::size_t end = scheme == std::string::npos ? 0 : url.find_first_of("/?#", scheme + 3);
  return url.substr(0, std::min(end, url.size()));
}

// Whether the URL's host, given as a numeric address, refuses a connection or lies on no network
// this machine reaches, which a transfer would then find too; false whenever that is not certain
// (a host name, whose look-up may hang past the call's time-out; no answer within a tenth of a
// second; a proxy; a form of address this does not read), so that libcurl decides. The wait is
// short because libcurl waits again.
bool Refused(const std::string& url) {
  constexpr int Wait_Ms = 100;
  for (const char* proxy : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    if (const char* value = std::getenv(proxy); value && *value) return false;
  std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  std::string name = url.substr(0, scheme);
  if (name != "http" && name != "https") return false;
  std::string authority = Source_Of(url).substr(scheme + 3);
  std::string host = authority, port = name == "http" ? "80" : "443";
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return false;
      port = authority.substr(close + 2);
    }
  } else if (std::size_t colon = authority.find(':'); colon != std::string::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty() || port.empty() || authority.find('@') != std::string::npos ||
      port.find_first_not_of("0123456789") != std::string::npos)
    return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return false;
  bool refused = true;
  for (addrinfo* a = found; a && refused; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      refused = false;
      break;
    }
    int error = connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      socklen_t size = sizeof error;
      if (poll(&p, 1, Wait_Ms) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = ETIMEDOUT;
    }
    close(fd);
    refused = error == ECONNREFUSED || error == ENETUNREACH || error == EHOSTUNREACH;
  }
  freeaddrinfo(found);
  return refused;
}

}  // namespace

Upstream::Upstream(Upstream_Options options, Daily_Budget& budget,
                   std::function<std::int64_t()> now)
    : options_(options), budget_(budget), now_(std::move(now)) {}

std::string Upstream::User_Agent() {
  return "cirrodyne-server/3.26 (Cirrodyne weather application gateway)";
}

Upstream::Attempt_Result Upstream::Attempt(const std::string& url) const {
  Attempt_Result r;
  // libcurl and its TLS library are megabytes a server never needs while its upstream refuses
  // every connection (--source auto offline): until it is loaded, such a call is answered as
  // libcurl would answer it, without it.
  if (!Curl_Library::Asked() && Refused(url)) {
    r.error = "Couldn't connect to server";
    r.no_connection = true;
    return r;
  }
  const Curl_Library* lib = Curl_Library::Get();
  if (!lib) {
    r.error = "no libcurl";
    return r;
  }
  CURL* curl = lib->easy_init();
  if (!curl) {
    r.error = "no transfer handle";
    return r;
  }
  Transfer t{{}, options_.max_body};
  std::string agent = User_Agent();
  long timeout_ms = static_cast<long>(options_.timeout_seconds * 1000);
  lib->easy_setopt(curl, CURLOPT_URL, url.c_str());
  lib->easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  lib->easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
  lib->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  lib->easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  lib->easy_setopt(curl, CURLOPT_WRITEFUNCTION, On_Data);
  lib->easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  CURLcode code = lib->easy_perform(curl);
  lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
  // Both forms of Retry-After (seconds, or an HTTP date) come back as seconds from now.
  curl_off_t retry_after = 0;
  if (r.status == 429 && lib->easy_getinfo(curl, CURLINFO_RETRY_AFTER, &retry_after) == CURLE_OK &&
      retry_after > 0)
    r.retry_after = static_cast<std::int64_t>(retry_after);
  if (t.too_big) {
    r.error = "answer larger than " + std::to_string(options_.max_body) + " bytes";
    r.status = 0;
  } else if (code != CURLE_OK) {
    r.error = lib->easy_strerror(code);
    // Offline, refused, or no connection within the time-out: the source is out of reach, unlike
    // one that took the connection and then hung or cut its answer.
    curl_off_t connected = 0;
    lib->easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
    r.no_connection = code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
                      code == CURLE_COULDNT_RESOLVE_PROXY ||
                      (code == CURLE_OPERATION_TIMEDOUT && connected == 0);
    if (code != CURLE_HTTP_RETURNED_ERROR) r.status = 0;  // a cut or hung transfer is no answer
  } else if (r.status != 200) {
    r.error = "status " + std::to_string(r.status);
  } else {
    r.ok = true;
  }
  lib->easy_cleanup(curl);
  r.body = std::move(t.body);
  return r;
}

void Upstream::Answered(const std::string& source, const Attempt_Result& r) {
  std::lock_guard<std::mutex> lock(mutex_);
  Source_State& s = sources_[source];
  if (!r.no_connection) {
    // It is reached: asked again at once, unless its 429 named a time.
    s.backoff = 0;
    s.not_before = r.retry_after > 0
                       ? now_() + std::min(r.retry_after, Limits::Retry_After_Longest_Seconds)
                       : 0;
    return;
  }
  s.backoff = s.backoff == 0 ? Limits::Unreachable_First_Seconds
                             : std::min(2 * s.backoff, Limits::Unreachable_Longest_Seconds);
  s.not_before = now_() + s.backoff;
}

Upstream::Last_Call Upstream::Last() {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_;
}

Upstream::Result Upstream::Get(const std::string& url, const std::string& what, Priority priority) {
  auto started = std::chrono::steady_clock::now();
  const std::string source = Source_Of(url);
  std::int64_t wait = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = sources_.find(source); it != sources_.end())
      wait = it->second.not_before - now_();
  }
  Attempt_Result r;
  int attempts = 0;
  if (wait > 0) {
    r.error =
        "not asked: out of reach or asked to wait, next try in " + std::to_string(wait) + " s";
  } else {
    double backoff = options_.backoff_seconds;
    for (;;) {
      if (!budget_.Take(priority, now_())) {
        r = Attempt_Result();
        r.error = "daily budget of " + std::to_string(budget_.Per_Day()) + " calls used up";
        break;
      }
      ++attempts;
      r = Attempt(url);
      if (r.ok || !Retryable(r.status) || r.no_connection || r.retry_after > 0 ||
          attempts > options_.retries)
        break;
      std::this_thread::sleep_for(std::chrono::duration<double>(backoff));
      backoff *= 2;
    }
    if (attempts > 0) Answered(source, r);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = {true, r.ok, r.error};
  }
  if (options_.log && attempts > 0) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - started)
                  .count();
    std::fprintf(stderr, "cirrodyne-server: upstream %s: %s %s in %lld ms, %d attempt%s (%s)\n",
                 what.c_str(), Short(url).c_str(), r.ok ? "200" : r.error.c_str(),
                 static_cast<long long>(ms), attempts, attempts == 1 ? "" : "s", "cache missed");
  } else if (options_.log && wait > 0) {
    std::fprintf(stderr, "cirrodyne-server: upstream %s: %s %s\n", what.c_str(), Short(url).c_str(),
                 r.error.c_str());
  }
  return r;
}
