// The settings a run starts with.
#include "platform/Config.h"

namespace platform {

Config& config() {
  static Config c = [] {
    Config d;
    d.resource_dir = CIRRODYNE_RESOURCE_DIR;
    return d;
  }();
  return c;
}

}  // namespace platform
