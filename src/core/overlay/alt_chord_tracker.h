#pragma once

#include <bitset>
#include <cstdint>

namespace mistvale {

// Whether the Alt key is still alone, from the key presses in the order they happened: a key
// pressed after an Alt key went down joins it in a chord (Alt+Tab, which a window manager takes
// for itself), and Alt is not alone again until every Alt key is up. Releases are not seen: the
// owner, who reads the keyboard's modifiers, says when Alt is up (reset()), and an Alt key
// pressed again was released in between, which starts a new hold. Of the other keys only that
// one went down is kept, never which. Main thread only.
class AltChordTracker {
public:
  // `keycode` is the Alt key's hardware code.
  void altPressed(std::uint8_t keycode);
  // A key that is not an Alt key went down.
  void otherKeyPressed();
  // Forgets the presses: every Alt key is up, or the keyboard's layout or connection changed.
  void reset();

  // Whether another key went down after an Alt key did, in this hold of Alt.
  [[nodiscard]] bool isChorded() const { return chorded_; }

private:
  // The Alt keys pressed in this hold.
  std::bitset<256> altPressed_;
  bool chorded_ = false;
};

}  // namespace mistvale
