// Fault_Server: the connection loop of httplib over a socket stream that can be silenced.
#include "Fault_Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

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

  bool is_readable() const override { return Wait_For(sock_, POLLIN, read_sec_, read_usec_); }
  bool is_writable() const override {
    return !silenced && Wait_For(sock_, POLLOUT, write_sec_, write_usec_);
  }
  ssize_t read(char* ptr, size_t size) override {
    if (!is_readable()) return -1;
    while (true) {
      ssize_t n = recv(sock_, ptr, size, 0);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (silenced || !is_writable()) return -1;
    while (true) {
      ssize_t n = send(sock_, ptr, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    Address_Of(sock_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    Address_Of(sock_, false, ip, port);
  }
  socket_t socket() const override { return sock_; }

  bool silenced = false;

 private:
  socket_t sock_;
  time_t read_sec_, read_usec_, write_sec_, write_usec_;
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
    if (count != keep_alive_max_count_ && !Wait_For(sock, POLLIN, keep_alive_timeout_sec_, 0))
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
    if (!ok || closed) break;
    --count;
  }
  current_stream = nullptr;
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return ok;
}
