// Tests of the server's connections as a raw client sees them: kept-alive connections, requests
// that arrive in pieces or several in one packet, and long answers.
#include <gtest/gtest.h>

#include "server/Raw_Connection.h"
#include "server/Server_Process.h"

using namespace server_test;

namespace {

const std::string Detailed_Path = "/iphone8/detailed.php";

using Connection = Raw_Connection;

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
