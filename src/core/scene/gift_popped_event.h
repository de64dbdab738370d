#pragma once

#include "core/scene/christmas_blessing.h"

namespace mistvale {

// A gift popped: where, and the blessing it handed out. The Santa system raises it through
// the simulation's onGiftPopped callback, synchronously from inside the frame step or input
// call that popped the gift, and the overlay controller shows the blessing on a card on that
// screen. The receiver therefore must not destroy that simulation during the call.
struct GiftPoppedEvent {
  // The gift's position in the screen's local space (points, y down).
  float x = 0;
  float y = 0;
  ChristmasBlessing blessing;

  friend constexpr bool operator==(const GiftPoppedEvent&, const GiftPoppedEvent&) = default;
};

}  // namespace mistvale
