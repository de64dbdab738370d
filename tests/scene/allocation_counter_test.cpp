// Replaces the global operator new and delete of the scene test program with counting
// versions over malloc and free, so that tests can show a per-frame path allocates nothing.

#include "allocation_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

std::atomic<std::int64_t> gAllocations{0};

void* countedAllocation(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  std::abort();
}

}  // namespace

void* operator new(std::size_t size) {
  return countedAllocation(size);
}
void* operator new[](std::size_t size) {
  return countedAllocation(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace mistvale::testing {

std::int64_t allocationCount() {
  return gAllocations.load(std::memory_order_relaxed);
}

namespace {

TEST(AllocationCounter, CountsEveryNew) {
  const std::int64_t before = allocationCount();
  auto value = std::make_unique<int>(3);
  EXPECT_EQ(*value, 3);
  EXPECT_EQ(allocationCount(), before + 1);
}

}  // namespace
}  // namespace mistvale::testing
