// One TCP connection to the server as a raw client sees it: bytes sent as they are, answers read
// one by one, and whether the server closed the connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace server_test {

// A form POST as the application sends it, with its length declared.
inline std::string Request(const std::string& path, const std::string& body) {
  return "POST " + path +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline std::string Get_Request(const std::string& path_and_query) {
  return "GET " + path_and_query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

class Raw_Connection {
 public:
  // from: the loopback address the connection comes from (127.0.0.1 unless named), so that a
  // test can be several clients.
  explicit Raw_Connection(int port, const char* from = nullptr, int timeout_seconds = 10) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval t{timeout_seconds, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (from) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      inet_pton(AF_INET, from, &local.sin_addr);
      if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Raw_Connection() { close(fd_); }
  Raw_Connection(const Raw_Connection&) = delete;
  Raw_Connection& operator=(const Raw_Connection&) = delete;

  bool Connected() const { return connected_; }
  bool Send(const std::string& data) {
    return send(fd_, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
  }

  // The next answer, head and body, by its Content-Length; nullopt when the connection ends
  // first.
  std::optional<std::pair<std::string, std::string>> Next_Answer() {
    std::size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
      if (!Receive()) return std::nullopt;
    std::string head = pending_.substr(0, end);
    std::size_t at = head.find("Content-Length: ");
    if (at == std::string::npos) return std::nullopt;
    std::size_t length = std::strtoul(head.c_str() + at + 16, nullptr, 10);
    while (pending_.size() < end + 4 + length)
      if (!Receive()) return std::nullopt;
    std::string body = pending_.substr(end + 4, length);
    pending_.erase(0, end + 4 + length);
    return std::make_pair(head, body);
  }
  // The next answer's body when its status is 200.
  std::optional<std::string> Next_Body() {
    auto answer = Next_Answer();
    if (!answer || answer->first.rfind("HTTP/1.1 200", 0) != 0) return std::nullopt;
    return answer->second;
  }
  // True when the server closes the connection before sending anything more.
  bool Closed() { return pending_.empty() && !Receive() && closed_; }
  // Everything the server sends until it closes the connection (or the time-out).
  std::string Until_Closed() {
    while (Receive()) {
    }
    return std::move(pending_);
  }
  // The server closed the connection (a time-out is not a close).
  bool Was_Closed() const { return closed_; }

 private:
  bool Receive() {
    char buf[65536];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno == ECONNRESET)) closed_ = true;
    if (n <= 0) return false;
    pending_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string pending_;
};

}  // namespace server_test
