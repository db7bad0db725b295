// The session bus address is set to none only where no session bus runs.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/services/SessionBus.h"

namespace {

// Puts an environment variable back as it was when the test ends.
class Saved_Variable {
 public:
  explicit Saved_Variable(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) value_ = v;
  }
  ~Saved_Variable() {
    if (value_)
      setenv(name_, value_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> value_;
};

std::string Address() {
  const char* v = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return v ? v : "(unset)";
}

}  // namespace

TEST(SessionBus, OnlyWhereNoBusRunsIsTheAddressSetToNone) {
  Saved_Variable address("DBUS_SESSION_BUS_ADDRESS");
  Saved_Variable runtime("XDG_RUNTIME_DIR");
  std::filesystem::path with_bus =
      std::filesystem::temp_directory_path() / ("cirrodyne-bus-" + std::to_string(getpid()));
  std::filesystem::path without_bus = with_bus.string() + "-none";
  std::filesystem::create_directories(with_bus);
  std::filesystem::create_directories(without_bus);
  // A listening socket where the user's bus would be.
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  std::string path = (with_bus / "bus").string();
  ASSERT_LT(path.size(), sizeof where.sun_path);
  std::strcpy(where.sun_path, path.c_str());
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
  // A plain file named like the socket is no bus.
  std::filesystem::create_directories(without_bus / "bus");

  const struct {
    const char* name;
    const char* address;  // nullptr: unset
    std::string runtime;  // "": unset
    std::string expected;
    std::string found;  // the bus the application's own look-ups then find ("" for none)
  } cases[] = {
      {"a bus at a given address", "unix:path=/run/user/1000/bus", "",
       "unix:path=/run/user/1000/bus", "unix:path=/run/user/1000/bus"},
      {"the user's bus socket", nullptr, with_bus.string(), "(unset)", "unix:path=" + path},
      {"the user's bus socket and an empty address", "", with_bus.string(), "",
       "unix:path=" + path},
      {"no bus at all", nullptr, "", "disabled:", ""},
      {"an empty address and no runtime folder", "", "", "disabled:", ""},
      {"a runtime folder without a socket", nullptr, without_bus.string(), "disabled:", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.address)
      setenv("DBUS_SESSION_BUS_ADDRESS", c.address, 1);
    else
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (c.runtime.empty())
      unsetenv("XDG_RUNTIME_DIR");
    else
      setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
    platform::keepSessionBusFromAutolaunching();
    EXPECT_EQ(Address(), c.expected);
    EXPECT_EQ(platform::sessionBusAddress(), c.found);
  }
  close(s);
  std::error_code ec;
  std::filesystem::remove_all(with_bus, ec);
  std::filesystem::remove_all(without_bus, ec);
}
