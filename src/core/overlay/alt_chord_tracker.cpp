#include "core/overlay/alt_chord_tracker.h"

namespace mistvale {

void AltChordTracker::altPressed(std::uint8_t keycode) {
  // The server sends no repeated presses of a held key here: this key went up in between, and
  // with it (as when one Alt key is used) every Alt key.
  if (altPressed_.test(keycode)) reset();
  altPressed_.set(keycode);
}

void AltChordTracker::otherKeyPressed() {
  if (altPressed_.any()) chorded_ = true;
}

void AltChordTracker::reset() {
  altPressed_.reset();
  chorded_ = false;
}

}  // namespace mistvale
