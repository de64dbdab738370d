#pragma once

#include <QRect>
#include <QWindow>
#include <functional>
#include <optional>
#include <vector>

class QScreen;

namespace mistvale {

// The borderless window that covers the monitors of one X screen: transparent (a 32-bit visual
// with an alpha channel), unmanaged by the window manager (override-redirect, so that none
// places, sizes or stacks it: on every desktop, out of the task bar and the pager), stacked
// above the managed windows whenever their stacking changes, and click-through except where its
// input shape says (the monitors that take the mouse in play mode). It can take the keyboard
// only while the controller allows it, which only sticky play mode on the focus screen does.
//
// A transparent window shows as an opaque black rectangle while no compositing manager runs,
// so the window is on screen only while it wants to be and a compositor runs. Its mouse and
// key events go to the event handler its view installs. Main thread only.
class OverlayWindow final : public QWindow {
  Q_OBJECT

public:
  // A window at `geometry` (Qt's desktop coordinates) on `screen`; not shown yet.
  OverlayWindow(QScreen* screen, const QRect& geometry);
  ~OverlayWindow() override;

  [[nodiscard]] bool allowsKeyFocus() const { return allowsKeyFocus_; }
  void setAllowsKeyFocus(bool allows);
  // Brings the window forward and asks for the keyboard.
  void takeKeyFocus();

  // Whether the window holds the pointer for every overlay while it takes the mouse.
  [[nodiscard]] bool holdsPointer() const { return holdsPointer_; }
  void setHoldsPointer(bool holds);

  // Whether every click passes through the window: its input shape is empty.
  [[nodiscard]] bool ignoresMouseEvents() const { return inputRegion_.empty(); }
  // Where the window takes the mouse, in its own coordinates; elsewhere clicks pass through
  // to whatever lies beneath. Empty: everywhere.
  [[nodiscard]] const std::vector<QRect>& inputRegion() const { return inputRegion_; }
  void setInputRegion(std::vector<QRect> region);

  // Whether the overlay means to be on screen; it is shown only while a compositor runs too.
  [[nodiscard]] bool wantsVisible() const { return wantsVisible_; }
  void setWantsVisible(bool wants);
  [[nodiscard]] bool isCompositing() const { return compositing_; }
  void setCompositing(bool compositing);

  // Puts the window above every managed window (a fullscreen one and a dock too), under other
  // programs' override-redirect windows showing over them (a screen locker's, menus, tooltips)
  // and Mistvale's own (the popover, its menus and tooltips); called whenever the stacking
  // changed.
  void raiseAboveOtherWindows();

  // Where the window belongs: the monitors it covers, in Qt's desktop coordinates.
  [[nodiscard]] const QRect& placement() const { return placement_; }
  void setPlacement(const QRect& placement);
  // The window's height in device pixels as it really is, which something else may have
  // changed; read from the server once per change of size.
  [[nodiscard]] int pixelHeight() const;
  // How often the window went back to its placement after something else moved it.
  [[nodiscard]] int restoredPlacementCount() const { return restoredPlacementCount_; }

  // Receives the window's mouse and key events; returns whether it consumed the event.
  void setEventHandler(std::function<bool(QEvent*)> handler) { eventHandler_ = std::move(handler); }

protected:
  bool event(QEvent* event) override;

private:
  void applyVisibility();
  void applyInputShape();
  void applyPointerGrab();
  void restorePlacementAfterForeignMove();

  std::function<bool(QEvent*)> eventHandler_;
  bool allowsKeyFocus_ = false;
  std::vector<QRect> inputRegion_;
  bool holdsPointer_ = false;
  bool grabsPointer_ = false;
  bool wantsVisible_ = false;
  bool compositing_ = true;
  QRect placement_;
  // The last height read from the server; none until it is read after a change of size.
  mutable std::optional<int> pixelHeight_;
  QRect lastRefusedGeometry_;
  int restoredPlacementCount_ = 0;
};

}  // namespace mistvale
