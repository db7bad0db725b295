// What the graph box's files share: the font of the pictures' texts and date labels, and the
// temperatures a graph is drawn from and spoken as.
#pragma once

#include <functional>
#include <vector>

#include "platform/Value.h"

class Interface;

namespace graphs_internal {

inline constexpr const char* Bold_Font = "Helvetica-Bold";

// The converted temperatures of one series; a missing value counts as 0 °F.
std::vector<float> temperatures(Interface& iface, int count,
                                const std::function<platform::Value(int)>& read);

}  // namespace graphs_internal
