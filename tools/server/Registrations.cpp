// Registrations: the serials in the order they registered last, for dropping the oldest.
#include "Registrations.h"

#include "Form.h"

// Holds registrations in memory in two maps that must change together under the mutex: by_serial_
// finds a record, and by_age_ orders the serials by a growing number. Add replaces a serial's
// record and drops the oldest ones to make room. Json lists what is held in serial order.
bool Registrations::Add(Registration r) {
  namespace L = Gateway_Limits;
  if (r.serial.size() > L::Registration_Serial || r.token.size() > L::Registration_Token ||
      r.city.size() > L::Registration_Short || r.units.size() > L::Registration_Short ||
      r.lang.size() > L::Registration_Short)
    return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // The earlier record leaves first, so registering again at a full limit evicts nobody else.
  if (auto it = by_serial_.find(r.serial); it != by_serial_.end()) {
    by_age_.erase(it->second.order);
    by_serial_.erase(it);
  }
  // With limit 0 the size test stays true, so the empty test is what ends the loop.
  while (!by_age_.empty() && by_serial_.size() >= limit_) {
    by_serial_.erase(by_age_.begin()->second);
    by_age_.erase(by_age_.begin());
  }
  if (limit_ == 0) return true;
  std::uint64_t order = next_order_++;
  by_age_[order] = r.serial;
  // Copied because r is moved from in the next statement.
  std::string serial = r.serial;
  by_serial_[serial] = Held{std::move(r), order};
  return true;
}

bool Registrations::Remove(const std::string& serial) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = by_serial_.find(serial);
  if (it == by_serial_.end()) return false;
  // Uses the order kept in the record, so by_age_ needs no search.
  by_age_.erase(it->second.order);
  by_serial_.erase(it);
  return true;
}

std::string Registrations::Json() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string out;
  for (const auto& [serial, held] : by_serial_) out += Json_Line(held.r) + "\n";
  return out;
}

std::string Registrations::Json_Line(const Registration& r) {
  return "{\"serial\":" + Form::Json_String(r.serial) + ",\"token\":" + Form::Json_String(r.token) +
         ",\"city\":" + Form::Json_String(r.city) + ",\"units\":" + Form::Json_String(r.units) +
         ",\"lang\":" + Form::Json_String(r.lang) + "}";
}

void Registrations::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  by_serial_.clear();
  by_age_.clear();
}

std::size_t Registrations::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return by_serial_.size();
}
