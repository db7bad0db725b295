// The bounded download's body: made by the first piece, every piece appended in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "data/Bounded_Download.h"

namespace {

TEST(BoundedDownloadTest, TheFirstPieceMakesTheBodyAndTheOthersFollowIt) {
  Bounded_Download::Body body;
  EXPECT_FALSE(body);
  const std::vector<uint8_t> nothing, first = {1, 2, 3}, second = {4};
  EXPECT_TRUE(Bounded_Download::Append(body, nothing, "Test"));
  ASSERT_TRUE(body);
  EXPECT_TRUE(body->empty());
  EXPECT_TRUE(Bounded_Download::Append(body, first, "Test"));
  EXPECT_TRUE(Bounded_Download::Append(body, second, "Test"));
  EXPECT_EQ(*body, (std::vector<uint8_t>{1, 2, 3, 4}));
}

}  // namespace
