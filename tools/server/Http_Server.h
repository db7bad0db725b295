// Http_Server: the server's HTTP transport. A few event threads move the bytes of every
// connection (GNU libmicrohttpd with epoll), so that a slow or idle connection costs a few
// kilobytes, never a thread; the routes run on a pool of workers. Limits and deadlines:
// Http_Limits.h.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Http_Message.h"
#include "Worker_Pool.h"

struct MHD_Daemon;
struct MHD_Connection;

class Http_Server {
 public:
  using Handler = std::function<void(const Http_Request&, Http_Response&)>;

  Http_Server();
  ~Http_Server();
  Http_Server(const Http_Server&) = delete;
  Http_Server& operator=(const Http_Server&) = delete;

  // Exact paths; a GET route answers HEAD too.
  void Get(const std::string& path, Handler handler);
  void Post(const std::string& path, Handler handler);
  // Requests for which this is true are answered on their event thread, saving the two thread
  // hand-offs of a worker; it must be true only of requests that wait on nothing.
  void Set_Quick(std::function<bool(const Http_Request&)> quick) { quick_ = std::move(quick); }

  // Binds host:port (0: a free port) and listens; false, with the reason, when the address
  // cannot be had (a port in use among them).
  bool Listen(const std::string& host, int port, std::string& error);
  int Port() const { return port_; }
  // Starts serving on event_threads threads, with at most this many workers; false, with the
  // reason, when it cannot.
  bool Start(int workers, int event_threads, std::string& error);
  // Holds the deadlines (on the calling thread) until one of the descriptors is readable or
  // closed, and returns it.
  int Run(const std::vector<int>& stop_fds);
  // Lets the running requests end and closes every connection.
  void Close();

  struct Link;
  struct Exchange;

 private:
  using Clock = std::chrono::steady_clock;

  // The library's callbacks, which reach the members below.
  friend struct Http_Callbacks;

  int Receive(MHD_Connection* c, Exchange& x, const char* upload, std::size_t* upload_size);
  void Dispatch(MHD_Connection* c, Exchange& x);
  void Handle(Exchange& x);
  int Answer(MHD_Connection* c, Exchange& x);
  int Refuse(MHD_Connection* c, Exchange& x, int status);
  // Closes the connections past their deadlines.
  void Sweep();

  std::map<std::string, Handler> get_, post_;
  std::function<bool(const Http_Request&)> quick_;
  int listen_fd_ = -1;
  int port_ = 0;
  MHD_Daemon* daemon_ = nullptr;
  std::unique_ptr<Worker_Pool> workers_;
  std::mutex links_mutex_;
  std::unordered_set<Link*> links_;
  std::unordered_map<std::string, unsigned> per_address_;
  std::atomic<std::size_t> body_bytes_{0};
};
