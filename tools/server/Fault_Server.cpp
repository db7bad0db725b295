// Fault_Server: the connection loop of httplib over a socket stream that can be silenced.
#include "Fault_Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

bool Wait_For(socket_t sock, short events, time_t sec, time_t usec) {
  pollfd p{sock, events, 0};
  int ms = static_cast<int>(sec * 1000 + usec / 1000);
  while (true) {
    int r = poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

void Address_Of(socket_t sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  int r = peer ? getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len)
               : getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  if (r != 0) return;
  char buf[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &a->sin_addr, buf, sizeof buf);
    port = ntohs(a->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
    inet_ntop(AF_INET6, &a->sin6_addr, buf, sizeof buf);
    port = ntohs(a->sin6_port);
  }
  ip = buf;
}

class Silenceable_Stream : public httplib::Stream {
 public:
  Silenceable_Stream(socket_t sock, time_t rs, time_t ru, time_t ws, time_t wu)
      : sock_(sock), read_sec_(rs), read_usec_(ru), write_sec_(ws), write_usec_(wu) {}

  // Bytes already received count as readable: a client may send its next request in the same
  // packet as the last one.
  bool is_readable() const override {
    return Pending() || Wait_For(sock_, POLLIN, read_sec_, read_usec_);
  }
  bool Pending() const { return next_ < filled_; }
  bool is_writable() const override {
    return !silenced && Wait_For(sock_, POLLOUT, write_sec_, write_usec_);
  }
  // httplib reads the request line and headers a byte at a time; from a buffer this costs no
  // system call per byte. The socket's own receive time-out (httplib sets it to the read
  // time-out) bounds the wait, so no poll is needed before a receive.
  ssize_t read(char* ptr, size_t size) override {
    if (!Pending()) {
      if (size >= sizeof buffer_) return Receive(ptr, size);
      ssize_t n = Receive(buffer_, sizeof buffer_);
      if (n <= 0) return n;
      next_ = 0;
      filled_ = static_cast<std::size_t>(n);
    }
    std::size_t n = std::min(size, filled_ - next_);
    std::memcpy(ptr, buffer_ + next_, n);
    next_ += n;
    return static_cast<ssize_t>(n);
  }
  // An answer's status line, headers and body leave in one send when they fit the buffer;
  // Flush sends the rest once the answer is complete.
  ssize_t write(const char* ptr, size_t size) override {
    if (silenced) return -1;
    if (out_.size() + size > Out_Limit && !Flush()) return -1;
    if (size >= Out_Limit) return Send(ptr, size);
    out_.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  bool Flush() {
    std::size_t sent = 0;
    while (sent < out_.size() && !silenced) {
      ssize_t n = Send(out_.data() + sent, out_.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    bool all = sent == out_.size();
    out_.clear();
    return all && !silenced;
  }
  // The addresses stay the same for the connection's life: asked once.
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    if (!remote_asked_) Address_Of(sock_, true, remote_ip_, remote_port_);
    remote_asked_ = true;
    ip = remote_ip_;
    port = remote_port_;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    if (!local_asked_) Address_Of(sock_, false, local_ip_, local_port_);
    local_asked_ = true;
    ip = local_ip_;
    port = local_port_;
  }
  socket_t socket() const override { return sock_; }

  bool silenced = false;

 private:
  static constexpr std::size_t Out_Limit = 16384;

  // The socket's send time-out (httplib's write time-out) bounds a blocked send.
  ssize_t Send(const char* ptr, size_t size) {
    while (true) {
      ssize_t n = send(sock_, ptr, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }
  ssize_t Receive(char* ptr, size_t size) {
    while (true) {
      ssize_t n = recv(sock_, ptr, size, 0);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  socket_t sock_;
  time_t read_sec_, read_usec_, write_sec_, write_usec_;
  char buffer_[4096];
  std::size_t next_ = 0, filled_ = 0;
  std::string out_;
  mutable std::string remote_ip_, local_ip_;
  mutable int remote_port_ = -1, local_port_ = -1;
  mutable bool remote_asked_ = false, local_asked_ = false;
};

thread_local Silenceable_Stream* current_stream = nullptr;

}  // namespace

void Fault_Server::Drop_Connection() {
  if (current_stream) current_stream->silenced = true;
}

bool Fault_Server::Set_Backlog(int connections) {
  // A second listen() on a listening socket only changes its backlog.
  return svr_sock_ != INVALID_SOCKET && ::listen(svr_sock_, connections) == 0;
}

bool Fault_Server::process_and_close_socket(socket_t sock) {
  Silenceable_Stream strm(sock, read_timeout_sec_, read_timeout_usec_, write_timeout_sec_,
                          write_timeout_usec_);
  current_stream = &strm;
  bool ok = false;
  std::size_t count = keep_alive_max_count_;
  // Keep-alive as httplib does it: further requests on the connection while the client sends
  // them in time, the last one answered with "Connection: close".
  while (count > 0 && svr_sock_ != INVALID_SOCKET && !strm.silenced) {
    if (count != keep_alive_max_count_ && !strm.Pending() &&
        !Wait_For(sock, POLLIN, keep_alive_timeout_sec_, 0))
      break;
    bool closed = false;
    ok = process_request(strm, count == 1, closed, [&](httplib::Request& req) {
      strm.get_remote_ip_and_port(req.remote_addr, req.remote_port);
      req.set_header("REMOTE_ADDR", req.remote_addr);
      req.set_header("REMOTE_PORT", std::to_string(req.remote_port));
      strm.get_local_ip_and_port(req.local_addr, req.local_port);
      req.set_header("LOCAL_ADDR", req.local_addr);
      req.set_header("LOCAL_PORT", std::to_string(req.local_port));
    });
    if (!strm.Flush()) ok = false;
    if (!ok || closed) break;
    --count;
  }
  current_stream = nullptr;
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return ok;
}
