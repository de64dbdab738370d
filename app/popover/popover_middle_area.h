#pragma once

#include <QScrollArea>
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
// The column is always laid out at the width that remains beside a vertical scroll bar,
// whether or not one shows. Otherwise the scroll bar appearing would narrow the column,
// which would make it taller, which could make the scroll bar appear or go again.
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

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Lays the column out at its width, reports its height and sizes the area.
  void measure();

  int width_;
  QWidget* column_;
  QVBoxLayout* columnLayout_;
  PopoverMiddleHeight height_;
};

}  // namespace mistvale
