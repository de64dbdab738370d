#pragma once

#include <cstdint>

namespace mistvale::testing {

// The number of calls to the global operator new so far in this program. Tests and
// benchmarks take it before and after a per-frame operation to show that it allocates nothing.
std::int64_t allocationCount();

}  // namespace mistvale::testing
