// The request log is kept for the test controls that read it back, and only for them.
#include <gtest/gtest.h>
#include <httplib.h>

#include <unistd.h>

#include <string>
#include <thread>

#include "Application_Server.h"
#include "City_Table.h"
#include "Pictures.h"

namespace {

// The log after three weather requests to a server made with or without the test controls.
std::string Log_After_Requests(bool controls) {
  City_Table table;
  World_Map map;
  Server_Options options;
  options.clock = 1765000000;
  options.freeze = true;
  Application_Server server(options, table, map);
  server.Install_Routes(controls);
  Http_Server& http = server.Http();
  std::string error;
  EXPECT_TRUE(http.Listen("127.0.0.1", 0, error)) << error;
  EXPECT_TRUE(http.Start(2, 1, error)) << error;
  int stop[2];
  EXPECT_EQ(pipe(stop), 0);
  std::thread serving([&] { http.Run({stop[0]}); });
  httplib::Client client("127.0.0.1", http.Port());
  for (int i = 0; i < 3; ++i) {
    auto r =
        client.Post("/iphone8/detailed.php", "city=24384", "application/x-www-form-urlencoded");
    EXPECT_TRUE(r) << i;
  }
  close(stop[1]);
  serving.join();
  http.Close();
  close(stop[0]);
  return server.Control().Log_Json();
}

TEST(ServerRequestLog, KeptWithTheTestControlsAndNotWithoutThem) {
  std::string with_controls = Log_After_Requests(true);
  EXPECT_NE(with_controls.find("\"seq\":3"), std::string::npos) << with_controls;
  EXPECT_NE(with_controls.find("detailed.php"), std::string::npos) << with_controls;
  // A server that serves people keeps no record of them.
  EXPECT_EQ(Log_After_Requests(false), "");
}

}  // namespace
