// Opening addresses: xdg-open gets the address as one argument, never through a shell, and a
// machine without xdg-open is no trouble.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <optional>
#include <string>

#include "ServiceTestSupport.h"
#include "platform/AlertView.h"
#include "platform/Files.h"
#include "platform/services/DesktopOpener.h"

namespace services_test {
namespace {

class PathOverride {
 public:
  explicit PathOverride(const std::string& path) {
    if (const char* old = getenv("PATH")) old_ = old;
    setenv("PATH", path.c_str(), 1);
  }
  ~PathOverride() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

class DesktopOpenerTest : public ServiceTest {
 protected:
  // Opens `url` and runs the loop until the opener has answered; answers whether it opened.
  bool openAndWait(const std::string& url) {
    std::optional<bool> opened;
    platform::openWithDesktop(url, [&](bool o) { opened = o; });
    Run_Until([&] { return opened.has_value(); });
    return opened.value_or(false);
  }
};

TEST_F(DesktopOpenerTest, AddressReachesXdgOpenUnchanged) {
  // A stand-in xdg-open that writes down the argument it was given.
  std::string bin = Folder() + "/bin";
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  std::string out = Folder() + "/opened.txt";
  {
    std::ofstream script(bin + "/xdg-open");
    script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << out << "'\n";
  }
  chmod((bin + "/xdg-open").c_str(), 0755);
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  PathOverride path(bin + ":" + old_path);

  const std::string url = "https://example.com/a?b=1;touch${IFS}" + Folder() + "/pwned&c=$(id)";
  EXPECT_TRUE(openAndWait(url));
  auto written = platform::Files::readBytes(out);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, "1|" + url);
  EXPECT_FALSE(platform::Files::exists(Folder() + "/pwned"));
  // The opener was collected once it ended: no child of this process is left.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST_F(DesktopOpenerTest, OnlyWebAddressesAndNoOpenerIsFine) {
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "-h", "http://a b", ""})
    EXPECT_FALSE(openAndWait(url)) << url;
  std::string empty = Folder() + "/empty";
  ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
  PathOverride path(empty);
  EXPECT_FALSE(openAndWait("https://example.com/"));
  app().setOpener(platform::desktopOpener());
  EXPECT_TRUE(app().openURL("https://example.com/"));
  EXPECT_EQ(Events("open"), std::vector<std::string>{"https://example.com/"});
}

// Without xdg-open, or with one that finds no browser (its status 3), the person is told, and
// the address is there to be copied.
TEST_F(DesktopOpenerTest, AnAddressNoBrowserOpensIsShown) {
  std::string bin = Folder() + "/bin";
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  PathOverride path(bin);
  app().setOpener(platform::desktopOpener());
  for (bool with_xdg_open : {false, true}) {
    SCOPED_TRACE(with_xdg_open);
    if (with_xdg_open) {
      std::ofstream script(bin + "/xdg-open");
      script << "#!/bin/sh\nexit 3\n";
      script.close();
      chmod((bin + "/xdg-open").c_str(), 0755);
    }
    EXPECT_TRUE(app().openURL("https://example.com/apps"));
    Run_Until([&] { return !Alert_Texts().empty(); });
    EXPECT_EQ(Alert_Texts(), std::vector<std::string>{
                                 "Link|No web browser could be opened. Please open this address "
                                 "yourself:\n\nhttps://example.com/apps"});
    ASSERT_NE(app().topAlert(), nullptr);
    EXPECT_EQ(app().topAlert()->buttonTitles(), (std::vector<std::string>{"Ok", "Copy Address"}));
    Remove_Alerts();
  }
}

}  // namespace
}  // namespace services_test
