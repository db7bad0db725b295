// Http_Server: libmicrohttpd on its own epoll threads, with strict framing, limits in bytes and
// deadlines for every stage of a request, and the routes on a worker pool.
#include "Http_Server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include "Http_Limits.h"

// What the deadlines look at: one per connection.
// Its event thread moves it from stage to stage; the thread that sweeps reads it.
struct Http_Server::Link {
  enum class Stage { Waiting, Receiving, Working, Sending };
  int fd = -1;
  std::string address;  // empty when the connection was refused (the address had its share)
  std::atomic<Stage> stage{Stage::Waiting};
  std::atomic<Clock::rep> since{Clock::now().time_since_epoch().count()};

  void Enter(Stage s) {
    since = Clock::now().time_since_epoch().count();
    stage = s;
  }
};

// One request and its answer.
struct Http_Server::Exchange {
  enum class Stage { Head, Body, Working, Done };
  Http_Request request;
  Http_Response response;
  std::atomic<Stage> stage{Stage::Head};
  Link* link = nullptr;
  std::size_t reserved = 0;  // body bytes counted against all bodies
  std::size_t seen = 0;      // body bytes received
  int refusal = 0;           // the status the request gets instead of its answer
};

namespace {

using Clock = std::chrono::steady_clock;

bool Digits(const std::string& text) {
  return !text.empty() && text.size() <= 19 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The one span of the answer a Range header asks for: nullopt serves the whole answer (no
// header, a unit or form not understood, too many ranges, or ranges that do not make one span);
// an empty span means that no range lies inside the answer.
std::optional<std::pair<std::size_t, std::size_t>> Requested_Span(const std::string& header,
                                                                  std::size_t size) {
  if (header.rfind("bytes=", 0) != 0) return std::nullopt;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::size_t count = 0;
  std::size_t at = 6;
  while (at <= header.size()) {
    std::size_t comma = header.find(',', at);
    std::string range =
        header.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    at = comma == std::string::npos ? header.size() + 1 : comma + 1;
    range.erase(0, range.find_first_not_of(" \t"));
    range.erase(range.find_last_not_of(" \t") + 1);
    if (++count > Http_Limits::Ranges) return std::nullopt;
    std::size_t dash = range.find('-');
    if (dash == std::string::npos) return std::nullopt;
    std::string first = range.substr(0, dash), last = range.substr(dash + 1);
    std::size_t start, end;
    if (first.empty()) {  // the last N bytes
      if (!Digits(last)) return std::nullopt;
      std::size_t n = std::stoull(last);
      if (n == 0) continue;
      start = size - std::min(n, size);
      end = size;
    } else {
      if (!Digits(first) || (!last.empty() && !Digits(last))) return std::nullopt;
      start = std::stoull(first);
      end = last.empty() ? size : std::min(size, static_cast<std::size_t>(std::stoull(last)) + 1);
      if (!last.empty() && std::stoull(last) < start) return std::nullopt;
    }
    if (start < end) spans.emplace_back(start, end);
  }
  if (spans.empty()) return std::make_pair(std::size_t{0}, std::size_t{0});
  std::sort(spans.begin(), spans.end());
  std::pair<std::size_t, std::size_t> one = spans.front();
  for (const auto& s : spans) {
    if (s.first > one.second) return std::nullopt;  // a gap: more than one span
    one.second = std::max(one.second, s.second);
  }
  return one;
}

// The client's address as text ("127.0.0.1", "::1").
std::string Client_Address(MHD_Connection* c) {
  const MHD_ConnectionInfo* peer = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  char text[INET6_ADDRSTRLEN] = {};
  if (peer && peer->client_addr) {
    const sockaddr* a = peer->client_addr;
    if (a->sa_family == AF_INET)
      inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
    else if (a->sa_family == AF_INET6)
      inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
  }
  return text;
}

MHD_Result Add_Header(void* cls, MHD_ValueKind, const char* key, const char* value) {
  static_cast<Http_Headers*>(cls)->emplace_back(key, value ? value : "");
  return MHD_YES;
}

// The framing of a request, checked before its body is read: a declared length and chunks, two
// different lengths, a length that is no number or an encoding other than chunked make the
// request's end uncertain, so it is refused and its connection closed.
int Framing_Refusal(const Http_Headers& headers) {
  std::optional<std::string> length;
  bool encoded = false;
  for (const auto& [k, v] : headers) {
    if (strcasecmp(k.c_str(), "Content-Length") == 0) {
      if (!Digits(v) || (length && *length != v)) return MHD_HTTP_BAD_REQUEST;
      length = v;
    } else if (strcasecmp(k.c_str(), "Transfer-Encoding") == 0) {
      if (encoded || strcasecmp(v.c_str(), "chunked") != 0) return MHD_HTTP_BAD_REQUEST;
      encoded = true;
    }
  }
  if (length && encoded) return MHD_HTTP_BAD_REQUEST;
  return 0;
}

// Raises the open-file limit to what the connection limit needs, where the hard limit allows,
// and returns the connections the final limit leaves room for.
unsigned Connection_Limit() {
  constexpr rlim_t Reserve = 256;  // upstream calls, cache files, the process's own
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return 512;
  rlim_t wanted = Http_Limits::Connections + Reserve;
  if (r.rlim_cur < wanted) {
    rlimit raised = r;
    raised.rlim_cur = r.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, r.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) r = raised;
  }
  if (r.rlim_cur == RLIM_INFINITY) return Http_Limits::Connections;
  if (r.rlim_cur <= 2 * Reserve) return static_cast<unsigned>(r.rlim_cur / 2);
  return static_cast<unsigned>(std::min<rlim_t>(Http_Limits::Connections, r.rlim_cur - Reserve));
}

}  // namespace

struct Http_Callbacks {
  static void* Begin(void*, const char* uri, MHD_Connection*) {
    auto* x = new Http_Server::Exchange;
    x->request.target = uri ? uri : "";
    return x;
  }

  static MHD_Result Access(void* cls, MHD_Connection* c, const char* url, const char* method,
                           const char*, const char* upload, std::size_t* upload_size,
                           void** context) {
    auto& server = *static_cast<Http_Server*>(cls);
    auto* x = static_cast<Http_Server::Exchange*>(*context);
    if (!x) *context = x = static_cast<Http_Server::Exchange*>(Begin(cls, url, c));
    if (x->stage == Http_Server::Exchange::Stage::Head) {
      const MHD_ConnectionInfo* info =
          MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
      x->link = info ? static_cast<Http_Server::Link*>(info->socket_context) : nullptr;
      if (x->link) x->link->Enter(Http_Server::Link::Stage::Receiving);
      Http_Request& r = x->request;
      r.method = method;
      r.path = url;
      MHD_get_connection_values(c, MHD_HEADER_KIND, &Add_Header, &r.headers);
      r.remote_addr = Client_Address(c);
      x->stage = Http_Server::Exchange::Stage::Body;
      if (int refusal = Framing_Refusal(r.headers))
        return static_cast<MHD_Result>(server.Refuse(c, *x, refusal));
      // A declared length over the limit is refused when the body has come (it is read and
      // dropped, up to a second limit's worth), so that the client reads the refusal.
      std::string length = r.get_header_value("Content-Length");
      if (!length.empty() && std::stoull(length) > Http_Limits::Body_Bytes)
        x->refusal = MHD_HTTP_CONTENT_TOO_LARGE;
      return MHD_YES;
    }
    if (x->stage == Http_Server::Exchange::Stage::Body)
      return static_cast<MHD_Result>(server.Receive(c, *x, upload, upload_size));
    if (x->stage == Http_Server::Exchange::Stage::Done)
      return static_cast<MHD_Result>(server.Answer(c, *x));
    return MHD_YES;
  }

  static void Completed(void* cls, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
    auto& server = *static_cast<Http_Server*>(cls);
    auto* x = static_cast<Http_Server::Exchange*>(*context);
    if (!x) return;
    server.body_bytes_ -= x->reserved;
    if (x->link) x->link->Enter(Http_Server::Link::Stage::Waiting);
    delete x;
    *context = nullptr;
  }

  static void Notify(void* cls, MHD_Connection* c, void** socket_context,
                     MHD_ConnectionNotificationCode what) {
    auto& server = *static_cast<Http_Server*>(cls);
    if (what == MHD_CONNECTION_NOTIFY_STARTED) {
      auto* link = new Http_Server::Link;
      const MHD_ConnectionInfo* info =
          MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
      link->fd = info ? info->connect_fd : -1;
      std::string address = Client_Address(c);
      std::lock_guard<std::mutex> lock(server.links_mutex_);
      server.links_.insert(link);
      *socket_context = link;
      // Counted here rather than by the library, whose count is per event thread. A connection
      // past its address's share is ended at once: the library closes it unanswered.
      unsigned& count = server.per_address_[address];
      if (count >= Http_Limits::Connections_Per_Address) {
        if (link->fd >= 0) shutdown(link->fd, SHUT_RDWR);
      } else {
        ++count;
        link->address = std::move(address);
      }
    } else if (auto* link = static_cast<Http_Server::Link*>(*socket_context)) {
      // The library closes the descriptor after this: once the link is gone, the sweep no
      // longer touches it.
      std::lock_guard<std::mutex> lock(server.links_mutex_);
      server.links_.erase(link);
      auto counted = server.per_address_.find(link->address);
      if (!link->address.empty() && counted != server.per_address_.end() && --counted->second == 0)
        server.per_address_.erase(counted);
      delete link;
      *socket_context = nullptr;
    }
  }

  static ssize_t Read_Provided(void* cls, uint64_t pos, char* buf, std::size_t max) {
    auto& res = *static_cast<Http_Response*>(cls);
    std::size_t written = 0;
    Http_Data_Sink sink([&](const char* data, std::size_t n) {
      n = std::min(n, max - written);
      std::memcpy(buf + written, data, n);
      written += n;
      return true;
    });
    if (!res.provider(static_cast<std::size_t>(pos), max, sink) || written == 0)
      return MHD_CONTENT_READER_END_WITH_ERROR;
    return static_cast<ssize_t>(written);
  }

  static void Free_Provided(void* cls) { delete static_cast<Http_Response*>(cls); }
};

Http_Server::Http_Server() = default;

Http_Server::~Http_Server() {
  Close();
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

void Http_Server::Get(const std::string& path, Handler handler) {
  get_[path] = std::move(handler);
}

void Http_Server::Post(const std::string& path, Handler handler) {
  post_[path] = std::move(handler);
}

bool Http_Server::Listen(const std::string& host, int port, std::string& error) {
  sockaddr_storage addr{};
  socklen_t length = 0;
  auto* a4 = reinterpret_cast<sockaddr_in*>(&addr);
  auto* a6 = reinterpret_cast<sockaddr_in6*>(&addr);
  if (inet_pton(AF_INET, host.c_str(), &a4->sin_addr) == 1) {
    a4->sin_family = AF_INET;
    a4->sin_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof *a4;
  } else if (inet_pton(AF_INET6, host.c_str(), &a6->sin6_addr) == 1) {
    a6->sin6_family = AF_INET6;
    a6->sin6_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof *a6;
  } else {
    error = "not a numeric address";
    return false;
  }
  int fd = socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // Only a port left in TIME_WAIT by an earlier server is taken over; never one that another
  // program listens on (no SO_REUSEPORT, which would share its requests).
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (addr.ss_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0 ||
      ::listen(fd, Http_Limits::Backlog) != 0) {
    error = errno == EADDRINUSE ? "the port is in use by another program" : std::strerror(errno);
    ::close(fd);
    return false;
  }
  length = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  port_ = ntohs(addr.ss_family == AF_INET ? a4->sin_port : a6->sin6_port);
  listen_fd_ = fd;
  return true;
}

bool Http_Server::Start(int workers, int event_threads, std::string& error) {
  workers_ = std::make_unique<Worker_Pool>(workers, Http_Limits::Worker_Idle_Seconds);
  unsigned connections = Connection_Limit();
  daemon_ = MHD_start_daemon(MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr,
                             nullptr, &Http_Callbacks::Access, this,  //
                             MHD_OPTION_THREAD_POOL_SIZE,
                             static_cast<unsigned>(event_threads > 1 ? event_threads : 0),
                             MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(listen_fd_),       //
                             MHD_OPTION_CONNECTION_LIMIT, connections,                            //
                             MHD_OPTION_CONNECTION_TIMEOUT, Http_Limits::Idle_Seconds,            //
                             MHD_OPTION_CONNECTION_MEMORY_LIMIT, Http_Limits::Connection_Memory,  //
                             MHD_OPTION_URI_LOG_CALLBACK, &Http_Callbacks::Begin, this,           //
                             MHD_OPTION_NOTIFY_COMPLETED, &Http_Callbacks::Completed, this,       //
                             MHD_OPTION_NOTIFY_CONNECTION, &Http_Callbacks::Notify, this,         //
                             MHD_OPTION_STRICT_FOR_CLIENT, 1,                                     //
                             MHD_OPTION_SIGPIPE_HANDLED_BY_APP, 1,                                //
                             MHD_OPTION_END);
  if (!daemon_) {
    error = "the HTTP library did not start";
    return false;
  }
  // The library owns the listening socket from now on.
  listen_fd_ = -1;
  return true;
}

int Http_Server::Run(const std::vector<int>& stop_fds) {
  std::vector<pollfd> fds;
  for (int fd : stop_fds) fds.push_back({fd, POLLIN, 0});
  while (true) {
    int n = poll(fds.data(), fds.size(), 1000);
    if (n < 0 && errno != EINTR) return -1;
    for (std::size_t i = 0; n > 0 && i < fds.size(); ++i)
      if (fds[i].revents) return fds[i].fd;
    Sweep();
  }
}

void Http_Server::Close() {
  if (workers_) workers_->Stop();
  if (daemon_) {
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
  }
}

void Http_Server::Sweep() {
  const Clock::rep now = Clock::now().time_since_epoch().count();
  std::lock_guard<std::mutex> lock(links_mutex_);
  for (Link* link : links_) {
    int limit = 0;
    Link::Stage stage = link->stage;
    if (stage == Link::Stage::Waiting) limit = Http_Limits::Head_Seconds;
    if (stage == Link::Stage::Receiving) limit = Http_Limits::Body_Seconds;
    if (stage == Link::Stage::Sending) limit = Http_Limits::Send_Seconds;
    auto past = Clock::duration(now - link->since);
    // The library sees the connection end and closes it; the descriptor stays its own.
    if (limit && past > std::chrono::seconds(limit) && link->fd >= 0) shutdown(link->fd, SHUT_RDWR);
  }
}

int Http_Server::Receive(MHD_Connection* c, Exchange& x, const char* upload,
                         std::size_t* upload_size) {
  if (*upload_size == 0) {
    if (x.refusal) return Refuse(c, x, x.refusal);
    if (quick_ && quick_(x.request)) {
      Handle(x);
      x.stage = Exchange::Stage::Done;
      return Answer(c, x);
    }
    Dispatch(c, x);
    return MHD_YES;
  }
  std::size_t n = *upload_size;
  *upload_size = 0;
  // A refused body is read on and dropped, so that the client reads the refusal (a connection
  // closed on unread bytes is reset, and its last answer lost), up to a second limit's worth;
  // beyond that the connection is closed.
  x.seen += n;
  if (x.refusal) return x.seen > 2 * Http_Limits::Body_Bytes ? MHD_NO : MHD_YES;
  if (x.seen > Http_Limits::Body_Bytes) {
    x.refusal = MHD_HTTP_CONTENT_TOO_LARGE;
  } else if (body_bytes_.fetch_add(n) + n > Http_Limits::All_Bodies_Bytes) {
    body_bytes_ -= n;
    x.refusal = MHD_HTTP_SERVICE_UNAVAILABLE;
  } else {
    x.request.body.append(upload, n);
    x.reserved += n;
  }
  return MHD_YES;
}

void Http_Server::Dispatch(MHD_Connection* c, Exchange& x) {
  x.stage = Exchange::Stage::Working;
  if (x.link) x.link->Enter(Link::Stage::Working);
  MHD_suspend_connection(c);
  workers_->Post([this, c, &x] {
    Handle(x);
    x.stage = Exchange::Stage::Done;
    MHD_resume_connection(c);
  });
}

void Http_Server::Handle(Exchange& x) {
  const Http_Request& req = x.request;
  Http_Response& res = x.response;
  const auto& routes = req.method == "POST" ? post_ : get_;
  auto route = routes.find(req.path);
  if ((req.method != "GET" && req.method != "HEAD" && req.method != "POST") ||
      route == routes.end()) {
    res.status = MHD_HTTP_NOT_FOUND;
    return;
  }
  try {
    route->second(req, res);
  } catch (const std::exception&) {
    res = Http_Response();
    res.status = MHD_HTTP_INTERNAL_SERVER_ERROR;
  }
}

int Http_Server::Answer(MHD_Connection* c, Exchange& x) {
  Http_Response& res = x.response;
  if (res.drop) return MHD_NO;
  MHD_Response* r = nullptr;
  int status = res.status;
  if (res.provider) {
    auto* kept = new Http_Response(std::move(res));
    r = MHD_create_response_from_callback(kept->declared_length, 64 * 1024,
                                          &Http_Callbacks::Read_Provided, kept,
                                          &Http_Callbacks::Free_Provided);
    res.headers = kept->headers;
  } else {
    std::size_t start = 0, size = res.body.size();
    std::string range = x.request.get_header_value("Range");
    if (status == MHD_HTTP_OK && !range.empty() && x.request.method != "POST") {
      if (auto span = Requested_Span(range, size)) {
        if (span->first == span->second) {
          status = MHD_HTTP_RANGE_NOT_SATISFIABLE;
          res.set_header("Content-Range", "bytes */" + std::to_string(size));
          size = 0;
        } else {
          status = MHD_HTTP_PARTIAL_CONTENT;
          res.set_header("Content-Range", "bytes " + std::to_string(span->first) + "-" +
                                              std::to_string(span->second - 1) + "/" +
                                              std::to_string(size));
          start = span->first;
          size = span->second - span->first;
        }
      }
    }
    r = MHD_create_response_from_buffer(size, res.body.data() + start, MHD_RESPMEM_MUST_COPY);
  }
  if (!r) return MHD_NO;
  for (const auto& [k, v] : res.headers) MHD_add_response_header(r, k.c_str(), v.c_str());
  MHD_Result queued = MHD_queue_response(c, static_cast<unsigned>(status), r);
  MHD_destroy_response(r);
  if (x.link) x.link->Enter(Link::Stage::Sending);
  return queued;
}

int Http_Server::Refuse(MHD_Connection* c, Exchange& x, int status) {
  MHD_Response* r = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
  if (!r) return MHD_NO;
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONNECTION, "close");
  MHD_Result queued = MHD_queue_response(c, static_cast<unsigned>(status), r);
  MHD_destroy_response(r);
  x.stage = Exchange::Stage::Done;
  x.response.drop = true;  // a later call of the handler closes the connection
  if (x.link) x.link->Enter(Link::Stage::Sending);
  return queued;
}
