#pragma once

#include <QMetaObject>
#include <functional>
#include <memory>

#include "core/overlay/application_activity_source.h"
#include "core/overlay/keyboard_modifier_source.h"
#include "platform/overlay/x11_alt_chord_watcher.h"

namespace mistvale {

// The modifier keys as the X server holds them, whichever window has the keyboard, and on the
// X11 platform whether another key went down with Alt (through XInput 2's raw key events,
// which a window manager's grab does not hide). Needs a QGuiApplication; main thread only.
class QtKeyboardModifierSource final : public KeyboardModifierSource {
public:
  QtKeyboardModifierSource();
  ~QtKeyboardModifierSource() override;
  QtKeyboardModifierSource(const QtKeyboardModifierSource&) = delete;
  QtKeyboardModifierSource& operator=(const QtKeyboardModifierSource&) = delete;

  [[nodiscard]] KeyboardModifiers currentModifiers() const override;

private:
  // None off the X11 platform.
  std::unique_ptr<X11AltChordWatcher> chords_;
};

// The application resigning active, as Qt reports its application state: it was active (one of
// its windows had the keyboard) and is no longer. Needs a QGuiApplication; main thread only.
class QtApplicationActivitySource final : public ApplicationActivitySource {
public:
  QtApplicationActivitySource();
  ~QtApplicationActivitySource() override;
  QtApplicationActivitySource(const QtApplicationActivitySource&) = delete;
  QtApplicationActivitySource& operator=(const QtApplicationActivitySource&) = delete;

  void setResignActiveHandler(std::function<void()> handler) override {
    handler_ = std::move(handler);
  }

private:
  std::function<void()> handler_;
  bool wasActive_ = false;
  QMetaObject::Connection connection_;
};

}  // namespace mistvale
