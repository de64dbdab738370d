#pragma once

#include <xcb/xcb.h>

#include <QObject>
#include <cstdint>
#include <string>

#include "platform/desktop/xcb_handles.h"
#include "platform/desktop/xcb_retry_timer.h"

class QSocketNotifier;

namespace mistvale {

// Knows whether a compositing manager runs on one X screen, and says when that changes.
//
// Without a compositing manager a window's alpha channel is ignored and a transparent overlay
// shows as an opaque black rectangle, so the overlays exist only while one runs. A compositing
// manager announces itself by owning the selection _NET_WM_CM_S<screen>; the watcher asks for
// its owner once and then follows the XFixes selection events (a new owner, the owner's window
// destroyed, its client gone).
//
// The watcher keeps a connection of its own, read on the main thread through a socket
// notifier. When it cannot connect (the server at its client limit, say) or the connection
// breaks, it logs that once, reports no compositing and connects again on the schedule every
// X connection of the process shares (XcbConnection::connect()), logging when it is back.
class CompositorWatcher final : public QObject {
  Q_OBJECT

public:
  // Watches screen `screenNumber` of `displayName` ($DISPLAY when empty); a negative screen
  // number means the display name's own screen.
  explicit CompositorWatcher(const std::string& displayName = {}, int screenNumber = -1,
                             QObject* parent = nullptr);
  ~CompositorWatcher() override;

  [[nodiscard]] bool isCompositing() const { return compositing_; }
  // Whether the watcher still follows the selection (false once the connection failed).
  [[nodiscard]] bool isWatching() const { return notifier_ != nullptr; }

signals:
  // Emitted on every change of isCompositing(), with its new value.
  void compositingChanged(bool compositing);

private:
  // Connects and starts following the selection; false (logged once) when that failed.
  bool watch();
  void readEvents();
  void setCompositing(bool compositing);
  // Logs `reason` once, reports no compositing and stops reading the connection.
  void stopWatching(const char* reason);

  std::string displayName_;
  int screenNumber_ = -1;
  XcbConnection connection_;
  XcbRetryTimer reconnect_;
  // Whether a failure was logged since the watcher last watched.
  bool failureLogged_ = false;
  xcb_atom_t selection_ = XCB_ATOM_NONE;
  std::uint8_t selectionNotifyType_ = 0;
  QSocketNotifier* notifier_ = nullptr;
  bool compositing_ = false;
};

}  // namespace mistvale
