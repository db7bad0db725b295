// Fleet_Store: each seam asks the shared store first and this process's own state when the store
// does not answer.
#include "Fleet_Store.h"

#include <algorithm>

std::optional<Kept_Entry> Fleet_Answers::Load(const std::string& key) const {
  auto e = shared_.Load(key);
  if (!e) return own_->Load(key);
  e->fetched = Fleet_Clock(e->fetched, now_());
  return e;
}

void Fleet_Answers::Save(const std::string& key, const Kept_Entry& e, std::int64_t keep_seconds) {
  shared_.Save(key, e, keep_seconds);
  own_->Save(key, e, keep_seconds);
}

bool Fleet_Budget::Take(Upstream_Priority priority, std::int64_t now) {
  auto taken = shared_.Take_Budget(now, Limit(priority));
  if (!taken) return Daily_Budget::Take(priority, now);
  if (!*taken) Refused(now, Left(now));
  return *taken;
}

long Fleet_Budget::Left(std::int64_t now) {
  if (auto used = shared_.Budget_Used(now)) return std::max(0L, Per_Day() - *used);
  return Daily_Budget::Left(now);
}

bool Fleet_Registrations::Add(Registration r) {
  std::string serial = r.serial, line = Json_Line(r);
  if (!Registrations::Add(std::move(r))) return false;
  shared_.Register(serial, line);
  return true;
}

bool Fleet_Registrations::Remove(const std::string& serial) {
  bool shared = shared_.Unregister(serial);
  return Registrations::Remove(serial) || shared;
}

std::string Fleet_Registrations::Json() const {
  auto fleet = shared_.Registrations();
  if (!fleet) return Registrations::Json();
  std::string out;
  for (const std::string& line : *fleet) out += line + "\n";
  return out;
}

void Fleet_Registrations::Clear() {
  shared_.Clear_Registrations();
  Registrations::Clear();
}

std::size_t Fleet_Registrations::Size() const {
  auto fleet = shared_.Registrations();
  return fleet ? fleet->size() : Registrations::Size();
}
