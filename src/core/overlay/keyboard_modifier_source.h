#pragma once

namespace mistvale {

// The modifier keys held down right now.
struct KeyboardModifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  // The Super (logo) key.
  bool meta = false;
  // A key other than Alt went down while Alt was held (Alt+Tab, even where a window manager
  // takes the Tab), and Alt has not been released since.
  bool keyPressedWithAlt = false;

  friend constexpr bool operator==(KeyboardModifiers, KeyboardModifiers) = default;
};

// Reads the keyboard's modifier state, whichever window has the keyboard. Main thread only.
class KeyboardModifierSource {
public:
  virtual ~KeyboardModifierSource() = default;
  [[nodiscard]] virtual KeyboardModifiers currentModifiers() const = 0;
};

}  // namespace mistvale
