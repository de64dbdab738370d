#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QWidget>

namespace mistvale {

// Which side of its anchor the popover hangs on.
enum class PopoverSide { below, above };

// The side a popover of `size` opens on: below the anchor (the tray item, or the pointer),
// above it when there is no room below.
[[nodiscard]] PopoverSide popoverSide(const QRect& anchor, const QSize& size,
                                      const QRect& available);
// Where a popover of `size` goes on `side` of the anchor: centred on it and kept inside the
// screen's usable area.
[[nodiscard]] QPoint popoverPosition(const QRect& anchor, const QSize& size, const QRect& available,
                                     PopoverSide side);

// The frameless popup that holds the popover's root view. A click outside closes it, as a
// popup does; that click is not replayed to the widget under it, and toggle requests that
// come from the same click are recognised by closedByClickOn(), so a click on the tray
// item closes the popover without opening it again. Esc closes it too.
//
// While it is shown it stays on the side of its anchor where showAt() placed it and inside
// the usable area it was given, also when its content grows or shrinks (a language switch,
// an expanded group, a notice in the header): it keeps the edge that faces the anchor and
// grows away from it, and where the usable area ends it grows towards the anchor instead.
// Choosing the side again would throw a popover that hung below the pointer and grew by a
// line past the area's bottom to the other side of the pointer, up to the screen's top.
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
  PopoverSide side_ = PopoverSide::below;
  QPoint lastOutsideClick_;
  QElapsedTimer sinceOutsideClick_;
};

}  // namespace mistvale
