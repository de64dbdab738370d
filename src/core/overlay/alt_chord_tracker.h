#pragma once

#include <bitset>
#include <cstdint>

namespace mistvale {

// Whether the Alt key is still alone, from the presses and releases of the keyboard's keys in
// the order they happened. A key pressed while Alt is held joins it in a chord (Alt+Tab, which
// a window manager takes for itself), and Alt is not alone again until every Alt key is up.
// A key already down when Alt went down and then repeating counts as a press too. Main
// thread only.
class AltChordTracker {
public:
  // `keycode` is the key's hardware code; `isAlt` whether it is one of the Alt keys.
  void keyPressed(std::uint8_t keycode, bool isAlt);
  void keyReleased(std::uint8_t keycode, bool isAlt);
  // Forgets every key, as after the keyboard's layout or its connection changed.
  void reset();

  // Whether another key went down while Alt was held, since Alt went down.
  [[nodiscard]] bool isChorded() const { return chorded_; }
  [[nodiscard]] bool isAltDown() const { return altDown_.any(); }

private:
  std::bitset<256> altDown_;
  bool chorded_ = false;
};

}  // namespace mistvale
