// Tests of the server against clients that attack it: connections held idle or with a head sent a
// byte at a time, too many from one address, bodies over the limit in every encoding, requests
// whose end is uncertain, ranges that would multiply an answer, and a second server on the port.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Http_Limits.h"
#include "server/Raw_Connection.h"
#include "server/Server_Process.h"
#include "support/Child_Process.h"
#include "support/Temp_Folder.h"

using namespace server_test;

namespace {

// The health answer's first line: "ok" or "degraded" (the lines after it name the sources).
std::optional<std::string> First_Line(const std::optional<std::string>& body) {
  if (!body) return std::nullopt;
  return body->substr(0, body->find('\n'));
}

const std::string Detailed_Path = "/iphone8/detailed.php";

// A loopback address other than 127.0.0.1, as another host of the network would have.
std::string Host_Address(int host) {
  return "127.0.0." + std::to_string(2 + host);
}

bool Status_Is(const std::string& head, int status) {
  return head.rfind("HTTP/1.1 " + std::to_string(status) + " ", 0) == 0;
}

TEST(ServerHostileClients, SlowHeadsAndIdleConnectionsDoNotStopAWellBehavedClient) {
  Server_Process server({"--clock", std::to_string(Fixed_Clock), "--freeze"});
  const std::string new_york = Post(server, Detailed_Path, "city=24384").body;
  ASSERT_EQ(Fields(new_york).size(), 121u);

  // 300 connections that send nothing and 200 that send their head a byte at a time, from ten
  // hosts; the server of one thread a connection served none but them.
  std::vector<std::unique_ptr<Raw_Connection>> idle, slow;
  for (int i = 0; i < 300; ++i) {
    idle.push_back(std::make_unique<Raw_Connection>(server.Port(), Host_Address(i % 10).c_str()));
    ASSERT_TRUE(idle.back()->Connected()) << i;
  }
  const std::string slow_head =
      "POST " + Detailed_Path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  for (int i = 0; i < 200; ++i) {
    slow.push_back(std::make_unique<Raw_Connection>(server.Port(), Host_Address(i % 10).c_str()));
    ASSERT_TRUE(slow.back()->Connected()) << i;
    ASSERT_TRUE(slow.back()->Send(slow_head.substr(0, 1 + i % 20)));
  }
  for (auto& s : slow) ASSERT_TRUE(s->Send(slow_head.substr(1 + (&s - &slow[0]) % 20)));

  // A client on a kept-alive connection and one that connects anew for each request.
  Raw_Connection kept(server.Port());
  for (int round = 0; round < 20; ++round) {
    for (auto& s : slow) s->Send("a");
    ASSERT_TRUE(kept.Send(Request(Detailed_Path, "city=24384")));
    EXPECT_EQ(kept.Next_Body(), new_york) << "round " << round;
    EXPECT_EQ(Post(server, Detailed_Path, "city=24384", 5000).body, new_york) << "round " << round;
  }
  // The attackers were held, not refused: a slow head that ends in time is answered.
  ASSERT_TRUE(slow.front()->Send("\r\nContent-Length: 10\r\n\r\ncity=24384"));
  EXPECT_EQ(slow.front()->Next_Body(), new_york);
}

TEST(ServerHostileClients, OneAddressHoldsAtMostItsShareOfTheConnections) {
  Server_Process server({"--clock", std::to_string(Fixed_Clock), "--freeze"});
  const std::string host = Host_Address(20);
  std::vector<std::unique_ptr<Raw_Connection>> held;
  for (unsigned i = 0; i < Http_Limits::Connections_Per_Address; ++i) {
    held.push_back(std::make_unique<Raw_Connection>(server.Port(), host.c_str()));
    ASSERT_TRUE(held.back()->Connected()) << i;
  }
  // Every connection the limit allows is served (and so counted); the one past it is closed
  // unanswered.
  for (auto& h : held) {
    ASSERT_TRUE(h->Send(Get_Request("/health")));
    ASSERT_EQ(First_Line(h->Next_Body()), "ok") << &h - &held[0];
  }
  Raw_Connection over(server.Port(), host.c_str());
  ASSERT_TRUE(over.Connected());
  over.Send(Get_Request("/health"));
  EXPECT_TRUE(over.Closed());
  // Other addresses are served as before.
  Raw_Connection other(server.Port(), Host_Address(21).c_str());
  ASSERT_TRUE(other.Send(Get_Request("/health")));
  EXPECT_EQ(First_Line(other.Next_Body()), "ok");
  held.pop_back();
  EXPECT_EQ(First_Line(Get(server, "/health").body), "ok");
}

TEST(ServerHostileClients, BodiesOverTheLimitAreRefusedInEveryEncoding) {
  Server_Process server({"--clock", std::to_string(Fixed_Clock), "--freeze"});
  const std::string new_york = Post(server, Detailed_Path, "city=24384").body;
  struct Case {
    bool chunked;
    std::size_t bytes;
    int status;
  };
  const std::size_t limit = Http_Limits::Body_Bytes;
  for (const Case& c :
       {Case{false, limit - 1, 200}, Case{false, limit, 200}, Case{false, limit + 1, 413},
        Case{true, limit - 1, 200}, Case{true, limit, 200}, Case{true, limit + 1, 413}}) {
    SCOPED_TRACE((c.chunked ? "chunked, " : "declared, ") + std::to_string(c.bytes) + " bytes");
    std::string body = "city=24384&pad=";
    body.resize(c.bytes, 'x');
    std::string request = "POST " + Detailed_Path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (c.chunked) {
      request += "Transfer-Encoding: chunked\r\n\r\n";
      for (std::size_t at = 0; at < body.size(); at += 65536) {
        std::string piece = body.substr(at, 65536);
        std::ostringstream size;
        size << std::hex << piece.size();
        request += size.str() + "\r\n" + piece + "\r\n";
      }
      request += "0\r\n\r\n";
    } else {
      request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    Raw_Connection conn(server.Port());
    ASSERT_TRUE(conn.Send(request));
    auto answer = conn.Next_Answer();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(Status_Is(answer->first, c.status)) << answer->first;
    if (c.status == 200) {
      EXPECT_EQ(answer->second, new_york);
    } else {
      EXPECT_EQ(conn.Until_Closed(), "");
      EXPECT_TRUE(conn.Was_Closed());
    }
  }
}

TEST(ServerHostileClients, ARequestWhoseEndIsUncertainGets400AndItsConnectionCloses) {
  Server_Process server({"--clock", std::to_string(Fixed_Clock), "--freeze"});
  const std::string new_york = Post(server, Detailed_Path, "city=24384").body;
  const std::string head = "POST " + Detailed_Path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  const std::string chunked_body = "a\r\ncity=24384\r\n0\r\n\r\n";
  // What follows each request would be served as a second request by a server that took the
  // other reading of its end.
  const std::string smuggled = Get_Request("/health");
  struct Case {
    const char* what;
    std::string request;
    bool refused;
  };
  for (const Case& c : {
           Case{"a length, then chunks",
                head + "Content-Length: 10\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked_body,
                true},
           Case{"chunks, then a length",
                head + "Transfer-Encoding: chunked\r\nContent-Length: 10\r\n\r\n" + chunked_body,
                true},
           Case{"two different lengths",
                head + "Content-Length: 10\r\nContent-Length: 4\r\n\r\ncity=24384", true},
           Case{"a length that is no number", head + "Content-Length: 1e1\r\n\r\ncity=24384", true},
           Case{"an encoding other than chunked",
                head + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunked_body, true},
           Case{"the same length twice",
                head + "Content-Length: 10\r\nContent-Length: 10\r\n\r\ncity=24384", false},
       }) {
    SCOPED_TRACE(c.what);
    Raw_Connection conn(server.Port());
    ASSERT_TRUE(conn.Send(c.request + smuggled));
    auto answer = conn.Next_Answer();
    ASSERT_TRUE(answer);
    if (c.refused) {
      EXPECT_TRUE(Status_Is(answer->first, 400)) << answer->first;
      // Nothing more is answered (the library's own refusals carry a page of their own).
      EXPECT_EQ(conn.Until_Closed().find("HTTP/1.1"), std::string::npos);
      EXPECT_TRUE(conn.Was_Closed());
    } else {
      EXPECT_EQ(answer->second, new_york);
      EXPECT_EQ(First_Line(conn.Next_Body()), "ok");
    }
  }
}

TEST(ServerHostileClients, RangesNeverMakeAnAnswerLongerThanItself) {
  Server_Process server({"--clock", std::to_string(Fixed_Clock), "--freeze"});
  const std::string path =
      "/sat/show_satellite_HD.php?image_name=Satellite_Map&lat=-40.72&long=-74.00";
  const std::string picture = Get(server, path).body;
  const std::size_t size = picture.size();
  ASSERT_GT(size, 65536u);
  auto ranges = [](const std::string& one, std::size_t times) {
    std::string header = "bytes=";
    for (std::size_t i = 0; i < times; ++i) header += (i ? "," : "") + one;
    return header;
  };
  struct Case {
    std::string range;
    int status;
    std::size_t first, length;  // the bytes of the picture answered
  };
  const std::size_t most = Http_Limits::Ranges;
  for (const Case& c : {
           Case{"bytes=0-99", 206, 0, 100},
           Case{"bytes=-100", 206, size - 100, 100},
           Case{"bytes=100-", 206, 100, size - 100},
           Case{ranges("0-999", most - 1), 206, 0, 1000},
           Case{ranges("0-999", most), 206, 0, 1000},
           Case{ranges("0-999", most + 1), 200, 0, size},
           Case{ranges("0-65535", 100), 200, 0, size},
           Case{"bytes=0-9,5-19,20-29", 206, 0, 30},
           Case{"bytes=0-9,20-29", 200, 0, size},
           Case{"bytes=" + std::to_string(size) + "-", 416, 0, 0},
           Case{"lines=0-9", 200, 0, size},
       }) {
    SCOPED_TRACE(c.range.substr(0, 60));
    Raw_Connection conn(server.Port());
    ASSERT_TRUE(conn.Send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: " + c.range +
                          "\r\n\r\n"));
    auto answer = conn.Next_Answer();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(Status_Is(answer->first, c.status)) << answer->first;
    EXPECT_TRUE(answer->second == picture.substr(c.first, c.length)) << answer->second.size();
    if (c.status == 206) {
      EXPECT_NE(
          answer->first.find("Content-Range: bytes " + std::to_string(c.first) + "-" +
                             std::to_string(c.first + c.length - 1) + "/" + std::to_string(size)),
          std::string::npos)
          << answer->first;
    }
  }
}

TEST(ServerHostileClients, ASecondServerOnAPortInUseEndsWithAClearMessage) {
  Server_Process first({"--clock", std::to_string(Fixed_Clock), "--freeze"});
  ASSERT_GT(first.Port(), 0);
  const std::string folder = test_support::Make_Temp_Folder("second-server");
  ASSERT_FALSE(folder.empty());
  const std::string errors = folder + "/stderr";
  test_support::Child_Process second(test_support::Server_Binary(),
                                     {"--port", std::to_string(first.Port())},
                                     test_support::Child_Process::Options{false, true, errors});
  EXPECT_EQ(second.wait(120), 1);
  std::ifstream in(errors);
  std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(message.find("cannot listen on 127.0.0.1 port " + std::to_string(first.Port()) +
                         ": the port is in use"),
            std::string::npos)
      << message;
  // Every request still reaches the first server, none a second one.
  const std::string answer = Post(first, "/control/clock", "epoch=1700000000&freeze=1").body;
  EXPECT_EQ(answer, "ok\n");
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Get(first, "/control/clock").body, "1700000000\n") << i;
  std::filesystem::remove_all(folder);
}

}  // namespace
