// Tests of the server's connections as a raw client sees them: kept-alive connections, requests
// that arrive in pieces or several in one packet, and long answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "server/Server_Process.h"

using namespace server_test;

namespace {

const std::string Detailed_Path = "/iphone8/detailed.php";

std::string Request(const std::string& path, const std::string& body) {
  return "POST " + path +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Get_Request(const std::string& path_and_query) {
  return "GET " + path_and_query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// One TCP connection to the server, read answer by answer.
class Connection {
 public:
  explicit Connection(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval t{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Connection() { close(fd_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Connected() const { return connected_; }
  bool Send(const std::string& data) {
    return send(fd_, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
  }

  // The next answer's body, by its Content-Length; nullopt when the connection ends first.
  std::optional<std::string> Next_Body() {
    std::size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
      if (!Receive()) return std::nullopt;
    std::string head = pending_.substr(0, end);
    if (head.rfind("HTTP/1.1 200", 0) != 0) return std::nullopt;
    std::size_t at = head.find("Content-Length: ");
    if (at == std::string::npos) return std::nullopt;
    std::size_t length = std::strtoul(head.c_str() + at + 16, nullptr, 10);
    while (pending_.size() < end + 4 + length)
      if (!Receive()) return std::nullopt;
    std::string body = pending_.substr(end + 4, length);
    pending_.erase(0, end + 4 + length);
    return body;
  }
  // True when the server closes the connection before sending anything more.
  bool Closed() { return pending_.empty() && !Receive(); }
  // Everything the server sends until it closes the connection.
  std::string Until_Closed() {
    while (Receive()) {
    }
    return std::move(pending_);
  }

 private:
  bool Receive() {
    char buf[65536];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  std::string pending_;
};

TEST(ServerConnections, KeptAliveRequestsPiecesAndPipelines) {
  Server_Process server({"--clock", std::to_string(Fixed_Clock), "--freeze"});
  const std::string new_york = Post(server, Detailed_Path, "city=24384").body;
  const std::string tokyo = Post(server, Detailed_Path, "city=182231").body;
  ASSERT_EQ(Fields(new_york).size(), 121u);
  ASSERT_NE(new_york, tokyo);

  Connection c(server.Port());
  ASSERT_TRUE(c.Connected());
  // Many requests, one after the other, on the same connection.
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(c.Send(Request(Detailed_Path, i % 2 ? "city=182231" : "city=24384")));
    EXPECT_EQ(c.Next_Body(), i % 2 ? tokyo : new_york) << "request " << i;
  }
  // A request that arrives a byte at a time.
  std::string slow = Request(Detailed_Path, "city=182231");
  for (char byte : slow) ASSERT_TRUE(c.Send(std::string(1, byte)));
  EXPECT_EQ(c.Next_Body(), tokyo);
  // Three requests in one packet get three answers, in order.
  ASSERT_TRUE(c.Send(Request(Detailed_Path, "city=24384") + Request(Detailed_Path, "city=182231") +
                     Request(Detailed_Path, "city=24384")));
  EXPECT_EQ(c.Next_Body(), new_york);
  EXPECT_EQ(c.Next_Body(), tokyo);
  EXPECT_EQ(c.Next_Body(), new_york);
}

TEST(ServerConnections, LongAnswersArriveWholeAndTheConnectionGoesOn) {
  Server_Process server({"--clock", std::to_string(Fixed_Clock), "--freeze"});
  const std::string picture_path =
      "/sat/show_satellite_HD.php?image_name=Satellite_Map_2_hours&lat=-40.72&long=-74.00";
  const std::string picture = Get(server, picture_path).body;
  const std::string new_york = Post(server, Detailed_Path, "city=24384").body;
  ASSERT_GT(picture.size(), 65536u);  // longer than any one buffer of the connection

  Connection c(server.Port());
  ASSERT_TRUE(c.Connected());
  // Compared as a whole, not printed: a picture's bytes say nothing in a failure message.
  ASSERT_TRUE(c.Send(Get_Request(picture_path) + Request(Detailed_Path, "city=24384")));
  EXPECT_TRUE(c.Next_Body() == picture);
  EXPECT_EQ(c.Next_Body(), new_york);
  ASSERT_TRUE(c.Send(Get_Request(picture_path)));
  EXPECT_TRUE(c.Next_Body() == picture);
}

TEST(ServerConnections, DroppedAndCutAnswersEndOnlyTheirConnection) {
  Server_Process server({"--clock", std::to_string(Fixed_Clock), "--freeze"});
  const std::string new_york = Post(server, Detailed_Path, "city=24384").body;
  ASSERT_EQ(Post(server, "/control/script", "path=%2Fiphone8%2Fdetailed.php&answer=ok&answer=drop")
                .status,
            200);
  Connection c(server.Port());
  ASSERT_TRUE(c.Send(Request(Detailed_Path, "city=24384")));
  EXPECT_EQ(c.Next_Body(), new_york);
  // The dropped answer sends nothing of itself and closes this connection only.
  ASSERT_TRUE(c.Send(Request(Detailed_Path, "city=24384")));
  EXPECT_TRUE(c.Closed());

  ASSERT_EQ(Post(server, "/control/script", "path=%2Fiphone8%2Fdetailed.php&answer=cut:40").status,
            200);
  Connection d(server.Port());
  ASSERT_TRUE(d.Send(Request(Detailed_Path, "city=24384")));
  // The cut answer declares the whole length, sends its first 40 bytes and closes.
  std::string seen = d.Until_Closed();
  ASSERT_NE(seen.find("\r\n\r\n"), std::string::npos);
  EXPECT_EQ(seen.substr(seen.find("\r\n\r\n") + 4), new_york.substr(0, 40));
  EXPECT_NE(seen.find("Content-Length: " + std::to_string(new_york.size())), std::string::npos);
}

}  // namespace
