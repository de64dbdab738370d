#pragma once

#include <QWidget>
#include <vector>

namespace mistvale {

// Text that wraps onto as many lines as it needs, or onto at most `maxLines` with the last
// one truncated; its height follows the width it is given.
class PopoverWrappedText final : public QWidget {
  Q_OBJECT

public:
  PopoverWrappedText(double fontSize, QFont::Weight weight, int maxLines = 0,
                     double extraLineSpacing = 0, QWidget* parent = nullptr);

  void applyState(const QString& text, const QColor& color);
  [[nodiscard]] const QString& text() const { return text_; }
  // How many lines the text takes at the widget's present width.
  [[nodiscard]] int lineCount() const;

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  struct Line {
    QString text;
    double y;
  };
  [[nodiscard]] std::vector<Line> lines(int width) const;
  [[nodiscard]] QFont textFont() const;

  double fontSize_;
  QFont::Weight weight_;
  int maxLines_;
  double extraLineSpacing_;
  QString text_;
  QColor color_;
};

}  // namespace mistvale
