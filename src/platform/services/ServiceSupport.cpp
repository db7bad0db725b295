// Small helpers the desktop services share: random bytes and hexadecimal text.
#include "platform/services/ServiceSupport.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/Application.h"
#include "platform/Config.h"
#include "platform/Files.h"

namespace platform {

// Supplies random bytes, hexadecimal text, the outbox folder and time stamps for file names. The
// functions keep no state and do not call each other; callers combine them, as in a name made of
// fileStamp(serviceNow()) and hexString(randomBytes(3)). randomBytes goes on after a short or
// interrupted read and takes only the bytes still missing from its fallback.
std::vector<uint8_t> randomBytes(size_t count) {
  std::vector<uint8_t> out(count);
  size_t filled = 0;
  while (filled < count) {
    ssize_t n = getrandom(out.data() + filled, count - filled, 0);
    if (n > 0) {
      filled += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      break;
    }
  }
  if (filled < count) {
    // Only reached on kernels without getrandom; random_device reads /dev/urandom there.
    std::random_device device;
    for (size_t i = filled; i < count; ++i) out[i] = static_cast<uint8_t>(device());
  }
  return out;
}

std::string hexString(std::span<const uint8_t> bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::optional<std::string> outboxFolder() {
  std::string folder = config().mail_dir;
  if (folder.empty()) {
    auto documents = Files::documentsFolder();
    if (!documents) return std::nullopt;
    folder = *documents + "/Outbox";
  }
  std::error_code ec;
  // The result is not used, since it is also false for a folder that already exists; the check
  // below decides.
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) return std::nullopt;
  return folder;
}

std::string fileStamp(double seconds) {
  // A plain cast rounds toward zero and would put -0.5 into second 0 instead of -1.
  std::time_t t = static_cast<std::time_t>(std::floor(seconds));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  // tm_year counts from 1900 and tm_mon from 0, so January 2024 arrives as 124 and 0.
  std::snprintf(buf, sizeof buf, "%04d%02d%02d_%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

double serviceNow() {
  if (Application* app = Application::currentOrNull()) return app->loop().now();
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace platform
