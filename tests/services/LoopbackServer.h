// A small HTTP server on 127.0.0.1 for the URL loading tests: canned answers written by hand, so
// that a test controls exactly what arrives when (announced lengths, chunks, pauses, silence).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace services_test {

// One thread accepts connections and starts a worker thread for each, which reads one request,
// records it, finds a handler by path and lets it write raw bytes through a Responder; an unknown
// path gets a 404. Routes, recorded requests, workers and open sockets share one mutex, which is
// not held while a handler runs. An atomic stop flag ends the accept loop and cuts pauses short.
// Handlers run off the test's thread, so state they share with the test needs its own
// synchronisation, and a route must be set before the client asks for it.
struct ReceivedRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// One accepted connection, handed to a route's handler.
class Responder {
 public:
  // Borrows both arguments: serve() closes the socket once the handler returns and the flag
  // belongs to the server, so a handler must not keep its Responder.
  Responder(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

  void write(const std::string& bytes) {
    size_t sent = 0;
    // send() may take only part of the bytes, so the loop resumes at the first unsent one. A
    // failure sets closed_ for good, which turns later writes and pauses into no-ops.
    while (sent < bytes.size() && !closed_) {
      // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE and end the
      // test process.
      ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      sent += static_cast<size_t>(n);
    }
  }

  // Waits `ms` milliseconds of real time, or less when the client goes away or the server stops.
  void pause(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!closed_ && !stopping_ && std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      // The 10 ms wait lets the loop notice stopping_ soon. Peeking leaves a waiting byte in the
      // socket; a result of 0 means the client closed its sending side, which counts as gone.
      if (::poll(&p, 1, 10) > 0) {
        char c;
        if (::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) closed_ = true;
      }
    }
  }

  // Waits until the client gives up or the server stops.
  void hang() {
    while (!closed_ && !stopping_) pause(50);
  }

  bool clientGone() const { return closed_; }

 private:
  int fd_;
  const std::atomic<bool>& stopping_;
  bool closed_ = false;
};

class LoopbackServer {
 public:
  using Handler = std::function<void(const ReceivedRequest&, Responder&)>;

  LoopbackServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so parallel runs don't collide; getsockname() reads
    // the choice back.
    addr.sin_port = 0;
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, when the socket and port are ready. Clients may connect as soon as the
    // constructor returns, because the listening socket queues them.
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  ~LoopbackServer() {
    stopping_ = true;
    // Joined first, so that no worker or socket can be added once the lists below are handled.
    acceptor_.join();
    ::close(listen_fd_);
    std::vector<std::thread> workers;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Wakes workers blocked on their sockets, which would otherwise keep join() waiting.
      for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
      workers.swap(workers_);
    }
    // Joined without the lock, since a worker needs mutex_ to finish serve().
    for (auto& t : workers) t.join();
  }

  void route(const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = std::move(handler);
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  std::vector<ReceivedRequest> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

  // A whole answer with a Content-Length header.
  static std::string answer(int status, const std::string& body, const std::string& extra = "") {
    return "HTTP/1.1 " + std::to_string(status) +
           " Canned\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extra + "\r\n" + body;
  }

 private:
  void acceptLoop() {
    while (!stopping_) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) continue;
      // Held until socket and thread are both listed, so even a very quick worker finds its socket
      // in open_fds_ when it removes it.
      std::lock_guard<std::mutex> lock(mutex_);
      open_fds_.push_back(fd);
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    ReceivedRequest request;
    if (readRequest(fd, request)) {
      Handler handler;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        // Routes match without the query: "/a?x=1" looks up "/a", while the recorded target stays
        // whole. Without a '?', find() gives npos and substr() takes everything.
        std::string path = request.target.substr(0, request.target.find('?'));
        auto it = routes_.find(path);
        if (it != routes_.end()) handler = it->second;
      }
      Responder responder(fd, stopping_);
      if (handler) {
        handler(request, responder);
      } else {
        responder.write(answer(404, "not found"));
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Removed and closed under one lock: the destructor can't shut down a number that the system
    // has already given to another socket.
    std::erase(open_fds_, fd);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
  }

  bool readRequest(int fd, ReceivedRequest& out) {
    std::string data;
    char buf[4096];
    size_t header_end = std::string::npos;
    while (header_end == std::string::npos) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      data.append(buf, static_cast<size_t>(n));
      header_end = data.find("\r\n\r\n");
    }
    std::string head = data.substr(0, header_end);
    size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    size_t s1 = first.find(' ');
    // For "POST /a HTTP/1.1" the spaces are at 4 and 7, so the method is the first 4 characters
    // and the target the 2 from position 5.
    size_t s2 = first.find(' ', s1 + 1);
    out.method = first.substr(0, s1);
    out.target = first.substr(s1 + 1, s2 - s1 - 1);
    size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      size_t e = head.find("\r\n", pos);
      if (e == std::string::npos) e = head.size();
      std::string line = head.substr(pos, e - pos);
      size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        // A value that is empty or all spaces gives npos here, and erase() then clears it.
        value.erase(0, value.find_first_not_of(' '));
        out.headers[name] = value;
      }
      pos = e + 2;
    }
    size_t length = 0;
    if (auto it = out.headers.find("content-length"); it != out.headers.end())
      length = std::stoul(it->second);
    // The last recv() may have brought the start of the body along with the headers; the loop
    // fetches what Content-Length still lacks.
    out.body = data.substr(header_end + 4);
    while (out.body.size() < length) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      out.body.append(buf, static_cast<size_t>(n));
    }
    return true;
  }

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::vector<int> open_fds_;
  std::map<std::string, Handler> routes_;
  std::vector<ReceivedRequest> requests_;
};

}  // namespace services_test
