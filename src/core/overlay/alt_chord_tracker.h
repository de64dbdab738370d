#pragma once

namespace mistvale {

// Whether the Alt key is still alone, from the key presses in the order they happened: a key
// pressed after an Alt key went down joins it in a chord (Alt+Tab, which a window manager takes
// for itself), and Alt is not alone again until its owner, who reads the keyboard's modifiers,
// says every Alt key is up (reset()). Only whether each press was of an Alt key is kept, never
// which key it was. A key already down when Alt went down and then pressed again counts as a
// press too. Main thread only.
class AltChordTracker {
public:
  // `isAlt`: whether the key that went down is one of the Alt keys.
  void keyPressed(bool isAlt);
  // Forgets the presses: every Alt key is up, or the keyboard's layout or connection changed.
  void reset();

  // Whether another key went down after an Alt key did, since the last reset().
  [[nodiscard]] bool isChorded() const { return chorded_; }

private:
  bool altPressed_ = false;
  bool chorded_ = false;
};

}  // namespace mistvale
