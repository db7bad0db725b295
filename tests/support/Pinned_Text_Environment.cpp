// Every test program measures and sets text as the window does, with Pango in the pinned fonts,
// not with the estimate the text service falls back to without one.
#include <gtest/gtest.h>

#include "support/Pinned_Fonts.h"

namespace {

class Pinned_Text_Environment : public ::testing::Environment {
 public:
  void SetUp() override { test_support::Pinned_Text(); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new Pinned_Text_Environment);

}  // namespace
