// Small helpers the desktop services share: random bytes and hexadecimal text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// Bytes from the kernel's random source.
std::vector<uint8_t> randomBytes(size_t count);

// Lower-case hexadecimal digits, two per byte.
std::string hexString(std::span<const uint8_t> bytes);

// Where composed mails and shared pictures go: config().mail_dir, else "Outbox" in the documents
// folder; created when missing. Nothing when it cannot be made.
std::optional<std::string> outboxFolder();

// "20240131_120000" for a moment (seconds since 1970, UTC), for file names that sort by time.
std::string fileStamp(double seconds);

// Now on the current application's clock, else the wall clock.
double serviceNow();

}  // namespace platform
