#pragma once

#include <QLabel>
#include <QWidget>

namespace mistvale {

// A symbol drawn in the text colour beside a title, as a section heading shows it.
class PopoverSymbolLabel final : public QWidget {
  Q_OBJECT

public:
  PopoverSymbolLabel(const QString& symbol, double fontSize, QFont::Weight weight,
                     QWidget* parent = nullptr);

  void applyState(const QString& title, const QColor& color);
  [[nodiscard]] QString text() const { return text_->text(); }

private:
  QString symbol_;
  double fontSize_;
  QLabel* icon_;
  QLabel* text_;
  QColor color_;
};

}  // namespace mistvale
