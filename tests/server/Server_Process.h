// The server tests' client: requests as the application makes them, to the real cirrodyne-server
// started as a child process.
#pragma once

#include <curl/curl.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/Server_Process.h"

namespace server_test {

using test_support::Server_Binary;
using test_support::Server_Process;

inline std::string Server_Data() {
  return std::string(CIRRODYNE_TEST_DATA) + "/../../tools/server/data";
}

// 2024-03-05 14:00 UTC, a Tuesday: a fixed moment for answers that must not change.
constexpr std::int64_t Fixed_Clock = 1709647200;

struct Answer {
  CURLcode error = CURLE_OK;
  long status = 0;
  std::string body;
};

// One request as the application makes it: POST with a form body, or GET when body is null.
inline Answer Fetch(const std::string& url, const std::string* body, long timeout_ms = 10000) {
  Answer a;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* out) -> size_t {
        static_cast<std::string*>(out)->append(p, s * n);
        return s * n;
      });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &a.body);
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
  }
  a.error = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &a.status);
  curl_easy_cleanup(curl);
  return a;
}

inline Answer Post(const Server_Process& s, const std::string& path, const std::string& body,
                   long timeout_ms = 10000) {
  return Fetch(s.Base() + path, &body, timeout_ms);
}

inline Answer Get(const Server_Process& s, const std::string& path_and_query) {
  return Fetch(s.Base() + path_and_query, nullptr);
}

inline std::string Escape(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

inline std::vector<std::string> Fields(const std::string& body) {
  std::vector<std::string> f;
  std::size_t start = 0;
  while (true) {
    std::size_t at = body.find("\r\n", start);
    f.push_back(body.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 2;
  }
  return f;
}

// Sets the server's clock to a moment and stops it there.
inline void Set_Clock(const Server_Process& s, std::int64_t epoch) {
  Post(s, "/control/clock", "epoch=" + std::to_string(epoch) + "&freeze=1");
}

}  // namespace server_test
