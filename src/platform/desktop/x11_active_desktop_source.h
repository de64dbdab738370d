#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>

#include "core/desktop/active_space_source.h"

struct xcb_connection_t;

namespace mistvale {

// Reports the switches between virtual desktops of an X11 window manager: the window
// manager announces the current desktop in the root window's _NET_CURRENT_DESKTOP property,
// and each change of it arrives as a property notification on Qt's own X connection, which
// this source watches through a native event filter on the main thread.
class X11ActiveDesktopSource final : public ActiveSpaceSource, QAbstractNativeEventFilter {
public:
  // Uses the application's X connection; without one (another Qt platform) it reports
  // nothing.
  X11ActiveDesktopSource();
  ~X11ActiveDesktopSource() override;
  X11ActiveDesktopSource(const X11ActiveDesktopSource&) = delete;
  X11ActiveDesktopSource& operator=(const X11ActiveDesktopSource&) = delete;

  void start(std::function<void()> onChange) override;
  void stop() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  // Whether an X connection was found.
  [[nodiscard]] bool isAvailable() const { return connection_ != nullptr; }

private:
  xcb_connection_t* connection_ = nullptr;
  std::uint32_t rootWindow_ = 0;
  std::uint32_t currentDesktopAtom_ = 0;
  std::function<void()> onChange_;
  bool isFiltering_ = false;
};

}  // namespace mistvale
