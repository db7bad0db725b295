// Health: the lines of the health answer.
#include "Health.h"

std::string Health_Report(Upstream& upstream, bool live, const std::string& store_kind,
                          Shared_Store* shared) {
  // Cleared only by a failed last call or a silent store; an upstream not asked yet still counts
  // as "ok", so a fresh instance is not reported as degraded.
  bool good = true;
  std::string upstream_line = "upstream: not used (synthetic weather)";
  if (live) {
    Upstream::Last_Call last = upstream.Last();
    if (!last.made) {
      upstream_line = "upstream: not asked yet";
    } else if (last.ok) {
      upstream_line = "upstream: answers";
    } else {
      upstream_line = "upstream: fails (" + last.error + ")";
      good = false;
    }
  }
  std::string store_line = "store: " + store_kind;
  if (!shared) {
    store_line += " (this instance alone)";
  } else if (shared->Answers()) {
    store_line += " answers";
  } else {
    store_line += " does not answer; serving alone";
    good = false;
  }
  // With a failed call and nothing shared: "degraded", "upstream: fails (...)", "store: file (this
  // instance alone)".
  return std::string(good ? "ok" : "degraded") + "\n" + upstream_line + "\n" + store_line + "\n";
}
