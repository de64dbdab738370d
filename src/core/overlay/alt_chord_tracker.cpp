#include "core/overlay/alt_chord_tracker.h"

namespace mistvale {

void AltChordTracker::keyPressed(std::uint8_t keycode, bool isAlt) {
  if (isAlt) {
    altDown_.set(keycode);
  } else if (altDown_.any()) {
    chorded_ = true;
  }
}

void AltChordTracker::keyReleased(std::uint8_t keycode, bool isAlt) {
  if (!isAlt) return;
  altDown_.reset(keycode);
  if (altDown_.none()) chorded_ = false;
}

void AltChordTracker::reset() {
  altDown_.reset();
  chorded_ = false;
}

}  // namespace mistvale
