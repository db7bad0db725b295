// The command line of cirrodyne: the same options in window and driver mode.
#pragma once

#include <string>
#include <vector>

#include "platform/Config.h"

namespace platform {

struct ParsedOptions {
  Config config;
  bool help = false;
  bool scale_given = false;  // --scale was on the command line
  std::string error;         // empty when the command line was understood
};

ParsedOptions parseOptions(const std::vector<std::string>& args, Config defaults);
const char* usageText();

}  // namespace platform
