#pragma once

#include <QAbstractButton>
#include <functional>

namespace mistvale {

// The label of a collapsible group: a disclosure mark turned by the expanded state, then the
// title. A click reports the state asked for.
class PopoverDisclosure final : public QAbstractButton {
  Q_OBJECT

public:
  PopoverDisclosure(double fontSize, QFont::Weight weight, QWidget* parent = nullptr);

  void applyState(const QString& title, bool expanded, const QColor& color);
  [[nodiscard]] bool isExpanded() const { return expanded_; }
  [[nodiscard]] QSize sizeHint() const override;

  std::function<void(bool)> onToggle;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  double fontSize_;
  QFont::Weight weight_;
  bool expanded_ = false;
  QColor color_;
};

}  // namespace mistvale
