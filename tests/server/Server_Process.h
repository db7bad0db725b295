// Test helpers: the real cirrodyne-server as a child process on a free port, and a curl client.
#pragma once

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace server_test {

inline const char* Server_Binary() {
  return CIRRODYNE_BINARY_DIR "/tools/server/cirrodyne-server";
}
inline std::string Server_Data() {
  return std::string(CIRRODYNE_TEST_DATA) + "/../../tools/server/data";
}

// 2024-03-05 14:00 UTC, a Tuesday: a fixed moment for answers that must not change.
constexpr std::int64_t Fixed_Clock = 1709647200;

class Server_Process {
 public:
  // stderr_path: a file for the server's log lines (empty: the test's own standard error).
  explicit Server_Process(std::vector<std::string> extra = {},
                          const std::string& stderr_path = "") {
    std::vector<std::string> args = {Server_Binary(), "--port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      if (!stderr_path.empty()) {
        int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err >= 0) dup2(err, STDERR_FILENO);
      }
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    // The server prints "... listening on http://127.0.0.1:PORT ..." once it accepts requests.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buf[256];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    first_line_ = line.substr(0, line.find('\n'));
    std::size_t at = line.find("127.0.0.1:");
    if (at != std::string::npos) port_ = std::atoi(line.c_str() + at + 10);
  }
  ~Server_Process() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  Server_Process(const Server_Process&) = delete;
  Server_Process& operator=(const Server_Process&) = delete;

  int Port() const { return port_; }
  const std::string& First_Line() const { return first_line_; }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string first_line_;
};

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
