#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "app/popover/popover_appearance.h"

namespace mistvale {

// A segmented picker of the mini size: one segment per choice, the selected one raised. A
// click reports the segment's index, and so do the arrow keys (the one before or after the
// selected segment) and Home and End; the selection moves with the next state.
class PopoverSegmentedPicker final : public QWidget {
  Q_OBJECT

public:
  explicit PopoverSegmentedPicker(QWidget* parent = nullptr);

  void applyState(const std::vector<QString>& labels, int selected,
                  const PopoverAppearance& appearance);
  [[nodiscard]] const std::vector<QString>& labels() const { return labels_; }
  [[nodiscard]] int selected() const { return selected_; }
  // Where segment `index` lies, in the picker's coordinates.
  [[nodiscard]] QRect segmentRect(int index) const;
  [[nodiscard]] QSize sizeHint() const override;

  std::function<void(int)> onSelect;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  std::vector<QString> labels_;
  int selected_ = -1;
  std::optional<PopoverAppearance> appearance_;
};

}  // namespace mistvale
