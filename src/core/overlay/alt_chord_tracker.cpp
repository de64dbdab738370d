#include "core/overlay/alt_chord_tracker.h"

namespace mistvale {

void AltChordTracker::keyPressed(bool isAlt) {
  if (isAlt) {
    altPressed_ = true;
  } else if (altPressed_) {
    chorded_ = true;
  }
}

void AltChordTracker::reset() {
  altPressed_ = false;
  chorded_ = false;
}

}  // namespace mistvale
