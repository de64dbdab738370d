#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QWidget>

namespace mistvale {

// Where the popover goes: centred under the anchor (the tray item, or the pointer), above
// it when there is no room below, and kept inside the screen's usable area.
[[nodiscard]] QPoint popoverPosition(const QRect& anchor, const QSize& size,
                                     const QRect& available);

// The frameless popup that holds the popover's root view. A click outside closes it, as a
// popup does; that click is not replayed to the widget under it, and toggle requests that
// come from the same click are recognised by closedByClickOn(), so a click on the tray
// item closes the popover without opening it again. Esc closes it too.
//
// While it is shown it stays where showAt() placed it relative to its anchor and inside the
// usable area it was given, also when its content grows or shrinks (a language switch, an
// expanded group): it moves as it is resized.
class PopoverWindow final : public QWidget {
  Q_OBJECT

public:
  explicit PopoverWindow(QWidget* rootView);

  // Sizes the window to its content and shows it at `anchor` on the screen whose usable
  // area is `available`, with the keyboard focus on the window itself, so that the first
  // Tab reaches its first control.
  void showAt(const QRect& anchor, const QRect& available);
  // True when the popover was just closed by a click on `anchor` (an empty anchor, where the
  // tray gives no geometry, matches any click).
  [[nodiscard]] bool closedByClickOn(const QRect& anchor) const;

signals:
  void closed();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  // Where showAt() placed the window; empty before the first placement.
  QRect anchor_;
  QRect available_;
  QPoint lastOutsideClick_;
  QElapsedTimer sinceOutsideClick_;
};

}  // namespace mistvale
