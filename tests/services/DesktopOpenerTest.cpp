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

class DesktopOpenerTest : public ServiceTest {};

TEST_F(DesktopOpenerTest, AddressReachesXdgOpenUnchanged) {
  // A stand-in xdg-open that writes down the argument it was given.
  std::string bin = Folder() + "/bin";
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  std::string out = Folder() + "/opened.txt";
  {
    // The inner scope closes the script before it is run; Linux refuses to execute a file that is
    // still open for writing.
    std::ofstream script(bin + "/xdg-open");
    // The script writes its argument count, a bar and the first argument.
    script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << out << "'\n";
  }
  chmod((bin + "/xdg-open").c_str(), 0755);
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  PathOverride path(bin + ":" + old_path);

  // A shell would act on the semicolon, ampersand and $(id), and the touch would create the file
  // checked below.
  const std::string url = "https://example.com/a?b=1;touch${IFS}" + Folder() + "/pwned&c=$(id)";
  pid_t pid = platform::openWithDesktop(url);
  ASSERT_GT(pid, 0);
  int status = 0;
  // The output is complete only once the child has ended.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  auto written = platform::Files::readBytes(out);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, "1|" + url);
  EXPECT_FALSE(platform::Files::exists(Folder() + "/pwned"));
}

TEST_F(DesktopOpenerTest, OnlyWebAddressesAndNoOpenerIsFine) {
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "-h", "http://a b", ""})
    EXPECT_EQ(platform::openWithDesktop(url), -1) << url;
  std::string empty = Folder() + "/empty";
  ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
  PathOverride path(empty);
  EXPECT_EQ(platform::openWithDesktop("https://example.com/"), -1);
  app().setOpener(platform::desktopOpener());
  // openURL still returns true and records the address when nothing could be launched.
  EXPECT_TRUE(app().openURL("https://example.com/"));
  EXPECT_EQ(Events("open"), std::vector<std::string>{"https://example.com/"});
}

}  // namespace
}  // namespace services_test
