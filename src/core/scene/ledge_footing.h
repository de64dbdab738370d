#pragma once

#include "core/scene/ledge_id.h"

namespace mistvale {

// The ledge a ball or a snowman was set down on, and that ledge's y at the time. What stands on
// a ledge is not drawn while the ledge is hidden, and falls when the ledge goes or moves away
// from under it, as the ledge's own snow does.
struct LedgeFooting {
  LedgeID id = LedgeID::window(0);
  float ledgeY = 0;

  friend constexpr bool operator==(const LedgeFooting&, const LedgeFooting&) = default;
};

}  // namespace mistvale
