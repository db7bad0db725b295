// Desktop helper programs (the mail program's opener, the file chooser, the clipboard) started
// directly with their arguments as given, never through a shell, so that no outside text can
// change what runs; their end is heard on the run loop.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct ChildResult {
  bool started = false;  // false when the program could not be found or started
  int exit_code = -1;    // the exit status, or -1 when it was ended by a signal
  std::string output;    // what it wrote on standard output (at most 64 KiB)
};

// The full path of `name` found on PATH, or "" when there is none.
std::string findOnPath(const std::string& name);

// Starts `argv` (argv[0] looked up on PATH) with standard input from `input_path` ("" for
// nothing) and standard output captured; `done` hears the result on the run loop once the
// program has ended. Without a running application it waits for the program there and then.
void runChild(const std::vector<std::string>& argv, const std::string& input_path,
              std::function<void(const ChildResult&)> done);

}  // namespace platform
