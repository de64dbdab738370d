#pragma once

#include <QObject>

class QWidget;

namespace mistvale {

// When the popover's controls show their focus ring: as on the desktops users know, only
// after the keyboard was used, and until the next mouse action. A click still gives a control
// the focus, without a ring; the next key brings the ring back on the focused control.
//
// The modality is the application's: one filter on the application watches key and button
// presses for every window. The filter is a child of the application object and goes with it;
// an application made again starts afresh. Main thread only.
class PopoverFocusRing final : public QObject {
  Q_OBJECT

public:
  // The dynamic property, true while a widget shows its ring, for the style sheets of buttons
  // whose border is the ring (a selector `[keyboardFocus="true"]`).
  static constexpr const char* kProperty = "keyboardFocus";

  // Starts watching the application's input, once; later calls do nothing. Needs a
  // QApplication.
  static void watch();
  // Whether `control` draws its ring now: it has the focus and the keyboard was used last.
  [[nodiscard]] static bool isShownOn(const QWidget& control);
  // Whether the keyboard, not the mouse, was used last.
  [[nodiscard]] static bool keyboardInUse();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  PopoverFocusRing();
  static PopoverFocusRing& shared();
  void setKeyboardInUse(bool inUse);
  // Brings `widget`'s property and picture in line with whether it shows the ring.
  static void refresh(QWidget* widget);

  bool keyboardInUse_ = false;
};

}  // namespace mistvale
