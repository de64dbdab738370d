// The scene test program links the counting operator new; this checks that it counts.

#include "allocation_counter/allocation_counter.h"

#include <gtest/gtest.h>

#include <memory>

namespace mistvale::testing {
namespace {

TEST(AllocationCounter, CountsEveryNew) {
  const std::int64_t before = allocationCount();
  auto value = std::make_unique<int>(3);
  EXPECT_EQ(*value, 3);
  EXPECT_EQ(allocationCount(), before + 1);
}

}  // namespace
}  // namespace mistvale::testing
