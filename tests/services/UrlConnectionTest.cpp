// URL loading against a loopback server: the order of events, announced lengths, cancelling,
// time-outs, failures, and connections that end their own life from inside a callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "ServiceTestSupport.h"
#include "platform/net/UrlConnection.h"

namespace services_test {
namespace {

using platform::UrlConnection;
using platform::UrlRequest;

// Writes down every event as text: "response 11", "data 5", "finished", "failed <why>".
class Recorder : public platform::UrlConnectionDelegate {
 public:
  // The length is the announced one, or -1 when the answer announces none: "/fixed" is written
  // down as "response 11", "/chunked" as "response -1".
  void connectionDidReceiveResponse(UrlConnection& c, int64_t length) override {
    events.push_back("response " + std::to_string(length));
    times.push_back(platform::Application::current().loop().now());
    // The hook comes last because it may destroy the connection. By then the event is written
    // down, and c is not used after the call; keep that order here and in the other callbacks.
    if (on_response) on_response(c);
  }
  void connectionDidReceiveData(UrlConnection& c, std::span<const uint8_t> data) override {
    // The text carries no size, so shape() can fold neighbouring pieces by comparing strings; the
    // bytes themselves are gathered in body.
    events.push_back("data");
    body.append(reinterpret_cast<const char*>(data.data()), data.size());
    if (on_data) on_data(c);
  }
  void connectionDidFinishLoading(UrlConnection& c) override {
    events.push_back("finished");
    // Only responses and endings note the loop's time, not data, so times does not run parallel to
    // events.
    times.push_back(platform::Application::current().loop().now());
    if (on_end) on_end(c);
  }
  void connectionDidFailWithError(UrlConnection& c, const std::string& why) override {
    events.push_back("failed");
    error = why;
    times.push_back(platform::Application::current().loop().now());
    // Finishing and failing share one hook. A hook that must tell them apart looks at
    // events.back(), which is already "finished" or "failed" here.
    if (on_end) on_end(c);
  }

  // The events with runs of "data" folded into one, for comparing the shape of a transfer.
  std::vector<std::string> shape() const {
    // An entry is dropped only when it and the last kept one are both "data": "response -1",
    // "data", "data", "data", "finished" becomes three entries. Tests compare this form because
    // the number of pieces depends on how the bytes arrive.
    std::vector<std::string> out;
    for (const auto& e : events)
      if (out.empty() || e != "data" || out.back() != "data") out.push_back(e);
    return out;
  }
  size_t dataPieces() const { return std::count(events.begin(), events.end(), "data"); }

  std::vector<std::string> events;
  std::vector<double> times;
  std::string body;
  std::string error;
  // An empty hook is skipped. Hooks may be set after the connection is constructed, since nothing
  // is delivered until the loop runs.
  std::function<void(UrlConnection&)> on_response, on_data, on_end;
};

// Gives a test its own server, whose routes each play one kind of answer, plus the loop helper. A
// test makes a connection to a route, turns the application's loop until it is done, and then
// compares what its Recorder wrote down.
class UrlConnectionTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    server_ = std::make_unique<LoopbackServer>();
    server_->route("/fixed", [](const ReceivedRequest&, Responder& r) {
      r.write(LoopbackServer::answer(200, "hello world"));
    });
    // Sends each piece behind its length in hex: "first " goes out as 6, "second " as 7, "third"
    // as 5, and a chunk of size 0 ends the body. The pauses spread the pieces out so that they do
    // not arrive as one read, which the test counting pieces relies on.
    server_->route("/chunked", [](const ReceivedRequest&, Responder& r) {
      r.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
      for (const char* piece : {"first ", "second ", "third"}) {
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", std::strlen(piece));
        r.write(std::string(size) + piece + "\r\n");
        r.pause(60);
      }
      r.write("0\r\n\r\n");
    });
    // Sends the request's body back, so a test can compare what the server received; an empty body
    // gives an answer announced with length 0 and no data event.
    server_->route("/echo", [](const ReceivedRequest& q, Responder& r) {
      r.write(LoopbackServer::answer(200, q.body));
    });
    // Half of the announced ten bytes, a pause, then the rest: after the first data event the
    // transfer is still unfinished, which gives the cancelling test something to cut off.
    server_->route("/slow", [](const ReceivedRequest&, Responder& r) {
      r.write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\nabcde");
      r.pause(300);
      r.write("fghij");
    });
    server_->route("/hang", [](const ReceivedRequest&, Responder& r) { r.hang(); });
    server_->route("/error", [](const ReceivedRequest&, Responder& r) {
      r.write(LoopbackServer::answer(500, "server trouble"));
    });
    // The address is put together when the request comes in, not when the route is added. The
    // three redirecting routes cover the forms a Location can take: a full URL here, then an
    // absolute path, then a relative name.
    server_->route("/moved", [this](const ReceivedRequest&, Responder& r) {
      r.write(LoopbackServer::answer(302, "", "Location: " + server_->url("/fixed") + "\r\n"));
    });
    server_->route("/see-other", [this](const ReceivedRequest&, Responder& r) {
      r.write(LoopbackServer::answer(303, "", "Location: /echo\r\n"));
    });
    // The relative name "loop" resolves against "/loop" to the same address, so only the client's
    // limit on redirects ends it.
    server_->route("/loop", [](const ReceivedRequest&, Responder& r) {
      r.write(LoopbackServer::answer(302, "", "Location: loop\r\n"));
    });
    // Announces ten bytes but sends five before the connection closes, so the client can tell that
    // the body is incomplete.
    server_->route("/cut", [](const ReceivedRequest&, Responder& r) {
      r.write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\nabcde");
    });
    server_->route("/big", [](const ReceivedRequest&, Responder& r) {
      std::string body(200000, 'x');
      r.write("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\nConnection: close\r\n\r\n");
      // Ten writes of 20000 bytes with short pauses, so more of the body is still to come when a
      // test stops at the first piece.
      for (size_t i = 0; i < body.size(); i += 20000) {
        r.write(body.substr(i, 20000));
        r.pause(5);
      }
    });
  }
  void TearDown() override {
    // The server goes while the application still exists, the reverse of the order in SetUp().
    server_.reset();
    ServiceTest::TearDown();
  }

  // Runs the loop until the connection is done (virtual time stands still meanwhile).
  void runUntilDone(const UrlConnection* c = nullptr) {
    // The count is a bound: a request that never ends makes the test's expectations fail instead
    // of hanging it. Without a connection the loop makes 200 turns. The connection is read again
    // after each turn, so it must outlive the call; tests that destroy or replace theirs in a
    // callback run a loop of their own.
    for (int i = 0; i < 200 && (!c || c->inFlight()); ++i) app().loop().runFor(1);
  }

  std::unique_ptr<LoopbackServer> server_;
};

TEST_F(UrlConnectionTest, AnswersArriveInOrderWithTheAnnouncedLength) {
  struct Case {
    const char* path;
    std::vector<std::string> shape;
    std::string body;
  };
  const Case cases[] = {
      {"/fixed", {"response 11", "data", "finished"}, "hello world"},
      {"/chunked", {"response -1", "data", "finished"}, "first second third"},
      // The status is not examined: an error page is an answer like any other.
      {"/error", {"response 14", "data", "finished"}, "server trouble"},
      // A redirect is followed; only the final answer is announced.
      {"/moved", {"response 11", "data", "finished"}, "hello world"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Declared before the connection and so destroyed after it: the connection holds only a
    // pointer to its delegate.
    Recorder rec;
    UrlConnection conn(UrlRequest::get(server_->url(c.path), 10), &rec);
    EXPECT_TRUE(conn.inFlight());
    EXPECT_TRUE(rec.events.empty()) << "nothing may be delivered before the loop runs";
    runUntilDone(&conn);
    EXPECT_EQ(rec.shape(), c.shape);
    EXPECT_EQ(rec.body, c.body);
    EXPECT_FALSE(conn.inFlight());
  }
}

TEST_F(UrlConnectionTest, ChunkedAnswerComesInSeveralPieces) {
  Recorder rec;
  UrlConnection conn(UrlRequest::get(server_->url("/chunked"), 10), &rec);
  runUntilDone(&conn);
  // The server writes three pieces, but two may still arrive together, so only a lower bound is
  // certain.
  EXPECT_GE(rec.dataPieces(), 2u);
}

TEST_F(UrlConnectionTest, PostSendsBodyAndHeader) {
  Recorder rec;
  std::string body = "city=24384&name=a%20b";
  UrlConnection conn(UrlRequest::post(server_->url("/echo"), body, "content-type",
                                      "application/x-www-form-urlencoded", 10),
                     &rec);
  runUntilDone(&conn);
  // The body must come back byte for byte: the "%20" is neither decoded nor encoded a second time.
  EXPECT_EQ(rec.body, body);
  auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, body);
  EXPECT_EQ(requests[0].headers["content-type"], "application/x-www-form-urlencoded");
  // An "Expect: 100-continue" header would have the client wait for the server's go-ahead before
  // sending the body.
  EXPECT_EQ(requests[0].headers.count("expect"), 0u);
}

TEST_F(UrlConnectionTest, LargePostIsSentWhole) {
  Recorder rec;
  std::string body(100000, 'b');
  UrlConnection conn(
      UrlRequest::post(server_->url("/echo"), body, "content-type", "text/plain", 10), &rec);
  runUntilDone(&conn);
  EXPECT_EQ(rec.body.size(), body.size());
}

TEST_F(UrlConnectionTest, HeaderWithLineBreakIsNotSent) {
  Recorder rec;
  // Written out as it stands, this value would end its own line and start a second header. The
  // header is left out whole, not cut at the break, and the request still goes out.
  UrlConnection conn(
      UrlRequest::post(server_->url("/echo"), "x", "x-note", "a\r\nx-injected: 1", 10), &rec);
  runUntilDone(&conn);
  auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].headers.count("x-injected"), 0u);
  EXPECT_EQ(requests[0].headers.count("x-note"), 0u);
}

TEST_F(UrlConnectionTest, CancelDeliversNothingMore) {
  // Cancelled at once, after the response, and after the first piece: nothing follows, not even
  // what was already read from the socket.
  for (const char* when : {"start", "response", "data"}) {
    SCOPED_TRACE(when);
    Recorder rec;
    auto conn = std::make_unique<UrlConnection>(UrlRequest::get(server_->url("/slow"), 10), &rec);
    std::string w = when;
    if (w == "response") rec.on_response = [](UrlConnection& c) { c.cancel(); };
    if (w == "data") rec.on_data = [](UrlConnection& c) { c.cancel(); };
    if (w == "start") conn->cancel();
    // Cancelling takes effect at once, while the other two cases stay in flight because their
    // hooks run only from the loop.
    EXPECT_EQ(conn->inFlight(), w != "start");
    runUntilDone(conn.get());
    // One more turn after the end, in which a late event would show up.
    app().loop().runFor(1);
    // Built up by case: nothing for "start", "response 10" for "response", and "response 10"
    // followed by "data" for "data".
    std::vector<std::string> expected;
    if (w != "start") expected.push_back("response 10");
    if (w == "data") expected.push_back("data");
    EXPECT_EQ(rec.events, expected);
    EXPECT_FALSE(conn->inFlight());
  }
}

TEST_F(UrlConnectionTest, CancelDropsEventsAlreadyReceived) {
  // "/fixed" arrives in one write: response, data and finish are read in the same poll.
  Recorder rec;
  rec.on_response = [](UrlConnection& c) { c.cancel(); };
  UrlConnection conn(UrlRequest::get(server_->url("/fixed"), 10), &rec);
  runUntilDone(&conn);
  EXPECT_EQ(rec.events, std::vector<std::string>{"response 11"});
}

TEST_F(UrlConnectionTest, SilentServerTimesOutWhileVirtualTimeStandsStill) {
  Recorder rec;
  double start = app().loop().now();
  UrlConnection conn(UrlRequest::get(server_->url("/hang"), 0.4), &rec);
  // The 0.4 seconds pass in real time while the virtual clock holds. The failure is therefore
  // stamped with the start time, and the 30 virtual seconds are still run in full afterwards,
  // which gives start + 30.
  app().loop().runFor(30);
  EXPECT_EQ(rec.events, std::vector<std::string>{"failed"});
  EXPECT_EQ(rec.error, "The request timed out.");
  ASSERT_EQ(rec.times.size(), 1u);
  EXPECT_EQ(rec.times[0], start) << "the virtual clock must hold while the request is in flight";
  EXPECT_EQ(app().loop().now(), start + 30);
}

TEST_F(UrlConnectionTest, FailuresAreReportedLater) {
  // A port nobody listens on: bind one, note it, close it.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, so bind() picks a free one and getsockname() tells which. The socket never
  // listens, so a connection to that port is refused.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
  ::close(fd);

  struct Case {
    std::string url;
    // Empty means that the wording is left open; the test then only asks that there is some text.
    std::string error;
  };
  const Case cases[] = {
      {refused, "Could not connect to the server."},
      {"ftp://127.0.0.1/file", "unsupported URL"},
      {"file:///etc/passwd", "unsupported URL"},
      {"not a url at all", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Recorder rec;
    UrlConnection conn(UrlRequest::get(c.url, 5), &rec);
    // Even a URL that can be turned down at once is reported from the loop, not from the
    // constructor, where the caller would not yet hold the connection.
    EXPECT_TRUE(rec.events.empty());
    runUntilDone(&conn);
    EXPECT_EQ(rec.events, std::vector<std::string>{"failed"});
    EXPECT_FALSE(rec.error.empty());
    if (!c.error.empty()) {
      EXPECT_EQ(rec.error, c.error);
    }
  }
}

TEST_F(UrlConnectionTest, ConnectionMayBeDestroyedInsideEachCallback) {
  for (const char* when : {"response", "data", "finished"}) {
    SCOPED_TRACE(when);
    Recorder rec;
    auto conn = std::make_unique<UrlConnection>(UrlRequest::get(server_->url("/big"), 10), &rec);
    std::string w = when;
    // Destroys the connection while its own code is still on the call stack, so UrlConnection must
    // not touch its members once a callback returns.
    auto destroy = [&conn](UrlConnection&) { conn.reset(); };
    if (w == "response") rec.on_response = destroy;
    if (w == "data") rec.on_data = destroy;
    if (w == "finished") rec.on_end = destroy;
    // Watches the pointer instead of calling runUntilDone(), which would read the destroyed
    // connection.
    for (int i = 0; i < 100 && conn; ++i) app().loop().runFor(1);
    app().loop().runFor(1);
    EXPECT_EQ(conn, nullptr);
    // The last event must be the one whose hook destroyed the connection. For "data" and
    // "finished" the event's text is the case's name; only the response carries a length.
    EXPECT_EQ(rec.events.back(), w == "response" ? "response 200000" : w);
    if (w == "data") {
      EXPECT_EQ(rec.dataPieces(), 1u);
    }
  }
  // Failure is the remaining way to end, reached here through a short time-out.
  Recorder failing;
  auto conn =
      std::make_unique<UrlConnection>(UrlRequest::get(server_->url("/hang"), 0.2), &failing);
  failing.on_end = [&conn](UrlConnection&) { conn.reset(); };
  for (int i = 0; i < 100 && conn; ++i) app().loop().runFor(1);
  EXPECT_EQ(failing.events, std::vector<std::string>{"failed"});
}

TEST_F(UrlConnectionTest, NewRequestFromInsideFailureReplacesTheOld) {
  // The retry pattern: a failed request starts the next one from its own failure callback.
  Recorder rec;
  int attempts = 0;
  std::unique_ptr<UrlConnection> conn;
  // Only the hanging request has a short time-out: the second must not fail on a busy machine.
  auto start = [&](const std::string& path, double timeout) {
    ++attempts;
    // The new connection is constructed before the assignment destroys the old one, which is still
    // inside its failure callback. Both use the same recorder, so the events of the two attempts
    // form one list.
    conn = std::make_unique<UrlConnection>(UrlRequest::get(server_->url(path), timeout), &rec);
  };
  rec.on_end = [&](UrlConnection&) {
    // The hook also runs when the second request finishes; the check keeps that from starting a
    // third.
    if (rec.events.back() == "failed") start("/fixed", 30);
  };
  start("/hang", 0.2);
  // Reads conn afresh on each turn, so after the failure it follows the new connection.
  for (int i = 0; i < 100 && conn->inFlight(); ++i) app().loop().runFor(1);
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"failed", "response 11", "data", "finished"}));
  EXPECT_EQ(rec.body, "hello world");
}

TEST_F(UrlConnectionTest, QueryIsKeptOutOfTheLog) {
  Recorder rec;
  UrlConnection conn(UrlRequest::get(server_->url("/fixed?token=00ff00ff&serial=abc"), 10), &rec);
  runUntilDone(&conn);
  for (const auto& line : Events("log"))
    EXPECT_EQ(line.find("00ff00ff"), std::string::npos) << line;
  ASSERT_EQ(server_->requests().size(), 1u);
  // The query is missing from the log only; the server still receives it whole.
  EXPECT_EQ(server_->requests()[0].target, "/fixed?token=00ff00ff&serial=abc");
}

// Requests to a numeric loopback address and to the same server by name take the two
// transports (libevent's and libcurl's); each case gives the same events, body and failure text
// through both.
TEST_F(UrlConnectionTest, BothTransportsAnswerAlike) {
  struct Case {
    const char* name;
    UrlRequest request;  // the path in place of the address
    std::vector<std::string> shape;
    std::string body;
    std::string error;
  };
  // Caps the body at max bytes. The cases below show where it bites: the 11 bytes of "/fixed" pass
  // with 11 and fail with 10. An announced length over the limit fails before any response event.
  // Without one, "/chunked" with 8 delivers "first " (6 bytes), and the next 7 would make 13, so
  // that piece is withheld and the request fails.
  auto limited = [](const char* path, size_t max) {
    UrlRequest r = UrlRequest::get(path, 10);
    r.max_body = max;
    return r;
  };
  const Case cases[] = {
      {"fixed",
       UrlRequest::get("/fixed", 10),
       {"response 11", "data", "finished"},
       "hello world",
       ""},
      {"chunked",
       UrlRequest::get("/chunked", 10),
       {"response -1", "data", "finished"},
       "first second third",
       ""},
      {"error page",
       UrlRequest::get("/error", 10),
       {"response 14", "data", "finished"},
       "server trouble",
       ""},
      {"redirect",
       UrlRequest::get("/moved", 10),
       {"response 11", "data", "finished"},
       "hello world",
       ""},
      {"post",
       UrlRequest::post("/echo", "a=1", "content-type", "text/plain", 10),
       {"response 3", "data", "finished"},
       "a=1",
       ""},
      // 303 asks again with a GET, without the body.
      {"post redirected",
       UrlRequest::post("/see-other", "a=1", "x-note", "n", 10),
       {"response 0", "finished"},
       "",
       ""},
      {"cut short",
       UrlRequest::get("/cut", 10),
       {"response 10", "data", "failed"},
       "abcde",
       "The network connection was lost."},
      {"redirect loop",
       UrlRequest::get("/loop", 10),
       {"failed"},
       "",
       "Maximum (10) redirects followed"},
      {"announced too large", limited("/big", 1000), {"failed"}, "", "The response is too large."},
      {"limit exact",
       limited("/fixed", 11),
       {"response 11", "data", "finished"},
       "hello world",
       ""},
      {"limit one below", limited("/fixed", 10), {"failed"}, "", "The response is too large."},
      {"streamed past the limit",
       limited("/chunked", 8),
       {"response -1", "data", "failed"},
       "first ",
       "The response is too large."},
  };
  for (const char* host : {"127.0.0.1", "localhost"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(host) + " " + c.name);
      // A copy, because the case is used again for the second host and must keep its bare path.
      UrlRequest request = c.request;
      std::string url = server_->url(request.url);
      url.replace(url.find("127.0.0.1"), 9, host);
      request.url = url;
      Recorder rec;
      UrlConnection conn(request, &rec);
      runUntilDone(&conn);
      EXPECT_EQ(rec.shape(), c.shape);
      EXPECT_EQ(rec.body, c.body);
      EXPECT_EQ(rec.error, c.error);
    }
  }
  // The server got the second request of the redirected POST as a GET.
  bool asked_again = false;
  for (const auto& r : server_->requests())
    asked_again = asked_again || (r.target == "/echo" && r.method == "GET" && r.body.empty());
  EXPECT_TRUE(asked_again);
}

// Tells whether a library is loaded into this process, from Linux's list of mapped files. The
// slash ties the match to the start of a name, and the rest is a prefix: "libcurl" finds either
// build, while "libcurl.so.4" does not match "libcurl-gnutls.so.4".
bool Maps(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/" + library) != std::string::npos) return true;
  return false;
}

// Plain HTTP to a numeric loopback address (the window's own server) goes through libevent,
// which brings no other library; any other address through libcurl's GnuTLS build, whose
// libraries cost less memory than the OpenSSL build's. The same answer either way.
TEST_F(UrlConnectionTest, EachAddressGetsTheLightestLibrary) {
  // Run alone (as ctest runs each test) nothing has loaded libcurl before.
  bool curl_before = Maps("libcurl");
  Recorder plain;
  UrlConnection first(UrlRequest::get(server_->url("/fixed"), 10), &plain);
  runUntilDone(&first);
  EXPECT_EQ(plain.shape(), (std::vector<std::string>{"response 11", "data", "finished"}));
  EXPECT_EQ(plain.body, "hello world");
  EXPECT_TRUE(Maps("libevent-2.1.so.7"));
  // Compared with the state before, not with false, so the test also holds when an earlier test in
  // the same process has loaded libcurl.
  EXPECT_EQ(Maps("libcurl"), curl_before);

  std::string by_name = server_->url("/fixed");
  // The name leads to the same server but is not a numeric address, so this request takes the
  // libcurl path.
  by_name.replace(by_name.find("127.0.0.1"), 9, "localhost");
  Recorder curl;
  UrlConnection second(UrlRequest::get(by_name, 10), &curl);
  runUntilDone(&second);
  EXPECT_EQ(curl.shape(), plain.shape());
  EXPECT_EQ(curl.body, plain.body);
  EXPECT_TRUE(Maps("libcurl-gnutls.so.4"));
  EXPECT_FALSE(Maps("libcurl.so.4"));
}

}  // namespace
}  // namespace services_test
