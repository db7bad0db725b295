// What a test does when a program it needs is missing: in CI, where scripts/install-deps has
// installed every one, it fails; elsewhere it skips and says why.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace test_support {

// Whether the tests run in CI, where nothing may skip.
inline bool In_CI() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

}  // namespace test_support

#define SKIP_UNLESS_IN_CI(why)                                                 \
  do {                                                                         \
    if (test_support::In_CI()) FAIL() << (why) << " (CI installs everything)"; \
    GTEST_SKIP() << (why);                                                     \
  } while (false)
