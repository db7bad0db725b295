// Opens web addresses through xdg-open, without a shell.
#include "platform/services/DesktopOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/Log.h"

// Passes an address to xdg-open as a single argument and returns without waiting for it. Each call
// first collects openers that have ended, then checks the address, and remembers the new process
// id so that a later call can collect it. The list has no lock.
extern char** environ;

namespace platform {

namespace {

std::vector<pid_t>& children() {
  static std::vector<pid_t> list;
  return list;
}

// Collects openers that have ended, so none is left behind as a zombie.
void reapChildren() {
  auto& list = children();
  std::erase_if(list, [](pid_t pid) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    // A running child gives 0 and stays listed; ECHILD means there is no such child left to wait
    // for, so its id is dropped too.
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

bool webAddress(const std::string& url) {
  bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
  return web && std::none_of(url.begin(), url.end(), [](char c) {
           // The cast keeps UTF-8 bytes from counting as control characters: 0xC3 is compared as
           // 195, not as -61 where char is signed.
           return static_cast<unsigned char>(c) <= ' ' || c == 0x7F;
         });
}

}  // namespace

pid_t openWithDesktop(const std::string& url) {
  reapChildren();
  if (!webAddress(url)) {
    log("openWithDesktop refused: not a web address");
    return -1;
  }
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = -1;
  int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0) {
    static bool told = false;
    if (!told) log(std::string("openWithDesktop: cannot start xdg-open: ") + std::strerror(error));
    told = true;
    return -1;
  }
  children().push_back(pid);
  return pid;
}

std::function<void(const std::string&)> desktopOpener() {
  return [](const std::string& url) { openWithDesktop(url); };
}

}  // namespace platform
