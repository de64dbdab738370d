#pragma once

#include <QMetaObject>
#include <functional>

#include "core/overlay/application_activity_source.h"
#include "core/overlay/keyboard_modifier_source.h"

namespace mistvale {

// The modifier keys as the X server holds them, whichever window has the keyboard. Needs a
// QGuiApplication; main thread only.
class QtKeyboardModifierSource final : public KeyboardModifierSource {
public:
  [[nodiscard]] KeyboardModifiers currentModifiers() const override;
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
