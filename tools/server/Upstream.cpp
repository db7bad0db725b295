// Upstream: libcurl transfers with the retry and budget rules.
#include "Upstream.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

struct Transfer {
  std::string body;
  std::size_t limit;
  bool too_big = false;
};

std::size_t On_Data(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t bytes = size * n;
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

}  // namespace

Upstream::Upstream(Upstream_Options options, std::function<std::int64_t()> now)
    : options_(options), now_(std::move(now)) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
}

std::string Upstream::User_Agent() {
  return "cirrodyne-server/3.26 (Cirrodyne weather application gateway)";
}

long Upstream::Budget_Left() {
  if (shared_)
    if (auto used = shared_->Budget_Used(now_()))
      return std::max(0L, options_.daily_budget - *used);
  std::lock_guard<std::mutex> lock(mutex_);
  std::int64_t day = now_() / 86400;
  if (day != budget_day_) return options_.daily_budget;
  return std::max(0L, options_.daily_budget - used_today_);
}

bool Upstream::Take_Budget() {
  if (shared_)
    if (auto fleet = shared_->Take_Budget(now_(), options_.daily_budget)) return *fleet;
  std::lock_guard<std::mutex> lock(mutex_);
  std::int64_t day = now_() / 86400;
  if (day != budget_day_) {
    budget_day_ = day;
    used_today_ = 0;
  }
  if (used_today_ >= options_.daily_budget) return false;
  ++used_today_;
  return true;
}

Upstream::Result Upstream::Attempt(const std::string& url) const {
  Result r;
  CURL* curl = curl_easy_init();
  if (!curl) {
    r.error = "no transfer handle";
    return r;
  }
  Transfer t{{}, options_.max_body};
  std::string agent = User_Agent();
  long timeout_ms = static_cast<long>(options_.timeout_seconds * 1000);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, On_Data);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
  curl_easy_cleanup(curl);
  if (t.too_big) {
    r.error = "answer larger than " + std::to_string(options_.max_body) + " bytes";
    r.status = 0;
  } else if (code != CURLE_OK) {
    r.error = curl_easy_strerror(code);
    if (code != CURLE_HTTP_RETURNED_ERROR) r.status = 0;  // a cut or hung transfer is no answer
  } else if (r.status != 200) {
    r.error = "status " + std::to_string(r.status);
  } else {
    r.ok = true;
  }
  r.body = std::move(t.body);
  return r;
}

Upstream::Last_Call Upstream::Last() {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_;
}

Upstream::Result Upstream::Get(const std::string& url, const std::string& what) {
  Result r;
  auto started = std::chrono::steady_clock::now();
  int attempts = 0;
  if (!Take_Budget()) {
    r.error = "daily budget of " + std::to_string(options_.daily_budget) + " calls used up";
  } else {
    double backoff = options_.backoff_seconds;
    for (;;) {
      ++attempts;
      r = Attempt(url);
      if (r.ok || !Retryable(r.status) || attempts > options_.retries) break;
      std::this_thread::sleep_for(std::chrono::duration<double>(backoff));
      backoff *= 2;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = {true, r.ok, r.error};
  }
  if (options_.log) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - started)
                  .count();
    std::fprintf(stderr, "cirrodyne-server: upstream %s: %s %s in %lld ms, %d attempt%s (%s)\n",
                 what.c_str(), Short(url).c_str(), r.ok ? "200" : r.error.c_str(),
                 static_cast<long long>(ms), attempts, attempts == 1 ? "" : "s", "cache missed");
  }
  return r;
}
