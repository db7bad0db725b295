// Health: the answer of GET /health, for a load balancer and the operator: whether this
// instance's upstream and store answer.
#pragma once

#include <string>

#include "Shared_Store.h"
#include "Upstream.h"

// First line "ok", or "degraded" when the upstream's last call failed or the store does not
// answer (the instance still serves, from its own memory and the upstream), then one line each.
// live: the weather comes from the upstream; store_kind: "file" or "redis"; shared: nullptr
// when nothing is shared.
std::string Health_Report(Upstream& upstream, bool live, const std::string& store_kind,
                          Shared_Store* shared);
