#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <optional>

#include "core/popover/popover_middle_height.h"

namespace mistvale {

class PopoverSection;

// The popover's middle part: its sections in one padded column. Under a height cap the
// column sits in a vertical scroll area whose height follows the column's measured height
// up to the largest middle the cap allows; without a cap the area is as tall as the column
// and never scrolls.
//
// The column always keeps the popover's full width: the scroll indicator is a thin bar laid
// over the column's trailing edge, inside the padding, rather than a bar beside it. So the
// indicator appearing cannot narrow the column, make it taller and the indicator come and go
// again.
class PopoverMiddleArea final : public QScrollArea {
  Q_OBJECT

public:
  // `width` is the popover's width.
  explicit PopoverMiddleArea(int width, QWidget* parent = nullptr);

  // Appends a section to the column.
  void addSection(PopoverSection* section);
  void setMaxPopoverHeight(std::optional<double> maxPopoverHeight);

  [[nodiscard]] double measuredMiddleHeight() const { return height_.measuredMiddleHeight(); }
  [[nodiscard]] QWidget* column() const { return column_; }
  // The width the column is laid out at.
  [[nodiscard]] int columnWidth() const;
  // The thin bar over the column's edge; shown only while the content scrolls.
  [[nodiscard]] QScrollBar* scrollIndicator() const { return indicator_; }
  // Scrolls `widget`, a part of the column, into view as soon as the column has been laid
  // out around it (the area first grows as far as the cap allows). Nothing while the area is
  // hidden: a popover that opens starts at its top.
  void reveal(QWidget* widget);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  // Lays the column out at its width, reports its height and sizes the area.
  void measure();
  void placeIndicator();
  void revealPending();

  int width_;
  QWidget* column_;
  QVBoxLayout* columnLayout_;
  QScrollBar* indicator_;
  PopoverMiddleHeight height_;
  // The widget to bring into view after the next layout of the column.
  QPointer<QWidget> pendingReveal_;
};

// Shows or hides `widget`. When it appears (or, with `changed`, shows something new) inside
// an open popover's middle area, the area brings it into view: a notice or help text that the
// user's action brought up must not lie out of sight.
void setVisibleInView(QWidget* widget, bool visible, bool changed = false);

}  // namespace mistvale
