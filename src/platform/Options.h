// The command line of cirrodyne: the same options in window and driver mode.
#pragma once

#include <string>
#include <vector>

#include "platform/Config.h"

namespace platform {

struct ParsedOptions {
  Config config;
  bool help = false;
  bool scale_given = false;   // --scale was on the command line
  bool server_given = false;  // --server named an existing server
  bool sat_given = false;     // --sat-server
  bool radar_given = false;   // --radar-server
  std::string error;          // empty when the command line was understood
};

ParsedOptions parseOptions(const std::vector<std::string>& args, Config defaults);
const char* usageText();

}  // namespace platform
