#pragma once

#include <vector>

#include "core/scene/burst_emit_spec.h"
#include "core/scene/feature_frame.h"

namespace mistvale {

// Appends what one feature-system call produced to `bursts`, so that a test can look at
// several calls' bursts together; answers whether the call raised its cue.
inline bool gather(const FeatureFrame& frame, std::vector<BurstEmitSpec>& bursts) {
  bursts.insert(bursts.end(), frame.bursts.begin(), frame.bursts.end());
  return frame.cue.has_value();
}

}  // namespace mistvale
