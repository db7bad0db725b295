// Registrations: the badge registrations the server holds, one per serial, at most a stated
// number (the oldest goes first), with fields of bounded length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "Gateway_Limits.h"

struct Registration {
  std::string serial;
  std::string token;
  std::string city;
  std::string units;
  std::string lang;
};

class Registrations {
 public:
  explicit Registrations(std::size_t limit = Gateway_Limits::Registrations) : limit_(limit) {}
  virtual ~Registrations() = default;

  // Keeps r in place of the serial's earlier one; false (nothing kept) when a field is longer
  // than Gateway_Limits allows.
  virtual bool Add(Registration r);
  virtual bool Remove(const std::string& serial);
  // JSON lines by serial.
  virtual std::string Json() const;
  virtual void Clear();
  virtual std::size_t Size() const;

  // One registration's JSON object, without the line's end.
  static std::string Json_Line(const Registration& r);

 private:
  struct Held {
    Registration r;
    std::uint64_t order;
  };
  std::size_t limit_;
  mutable std::mutex mutex_;
  std::map<std::string, Held> by_serial_;
  std::map<std::uint64_t, std::string> by_age_;
  std::uint64_t next_order_ = 0;
};
