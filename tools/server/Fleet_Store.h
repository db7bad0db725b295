// Fleet_Store: the shared store behind the gateway's own seams, for the instances of a fleet:
// the answers (a Kept_Store), the day's budget (a Daily_Budget) and the registrations. Each
// falls back to this process's own while the store does not answer, so that an instance that
// loses it serves alone.
#pragma once

#include <functional>
#include <memory>

#include "Daily_Budget.h"
#include "Kept_Store.h"
#include "Registrations.h"
#include "Shared_Store.h"

// The answers any instance fetched, under the gateway's cache keys (which name the upstream's
// base), each kept as long as it may stand in for a failing upstream and bounded by the store's
// memory limit (with LRU eviction); and this process's own lasting store (the cache folder with
// its limit in bytes) beneath, which answers what the store does not.
class Fleet_Answers : public Kept_Store {
 public:
  Fleet_Answers(Shared_Store& shared, std::unique_ptr<Kept_Store> own,
                std::function<std::int64_t()> now)
      : shared_(shared), own_(std::move(own)), now_(std::move(now)) {}
  std::optional<Kept_Entry> Load(const std::string& key) const override;
  void Save(const std::string& key, const Kept_Entry& e, std::int64_t keep_seconds) override;
  // This process's own: the store counts its memory itself.
  std::size_t Bytes() const override { return own_->Bytes(); }

 private:
  Shared_Store& shared_;
  std::unique_ptr<Kept_Store> own_;
  std::function<std::int64_t()> now_;
};

// One counter for the whole fleet; while the store does not answer, this process counts alone.
class Fleet_Budget : public Daily_Budget {
 public:
  Fleet_Budget(Shared_Store& shared, long per_day, bool log = true)
      : Daily_Budget(per_day, log), shared_(shared) {}
  bool Take(Upstream_Priority priority, std::int64_t now) override;
  long Left(std::int64_t now) override;

 private:
  Shared_Store& shared_;
};

// The fleet's registrations (one record per serial, with an expiry, at most
// Shared_Store::Registration_Limit); this process keeps its own copy within its own limit, which
// answers while the store does not.
class Fleet_Registrations : public Registrations {
 public:
  explicit Fleet_Registrations(Shared_Store& shared) : shared_(shared) {}
  bool Add(Registration r) override;
  // True when the store or this process held the serial (or the store could not tell).
  bool Remove(const std::string& serial) override;
  std::string Json() const override;
  void Clear() override;
  std::size_t Size() const override;

 private:
  Shared_Store& shared_;
};
