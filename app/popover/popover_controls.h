#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <functional>
#include <optional>
#include <vector>

#include "app/popover/popover_appearance.h"

namespace mistvale {

// The text sizes of the popover, in points: the header's caption size for titles and
// controls, the same for the smaller second caption style.
inline constexpr int kPopoverCaptionSize = 10;
inline constexpr int kPopoverCaption2Size = 10;

// `base` at `size` points (rounded to whole pixels) and `weight`.
[[nodiscard]] QFont popoverFont(const QFont& base, double size, QFont::Weight weight);
// Sets the colour a label or button draws its text in.
void setPopoverTextColor(QWidget* widget, const QColor& color);

// How the popover's push buttons look: the bordered style drawn the same under every widget
// style, the prominent one filled with the accent.
enum class PopoverButtonStyle { bordered, prominent };
[[nodiscard]] QString popoverButtonStyleSheet(const PopoverAppearance& appearance,
                                              PopoverButtonStyle style);

// Draws `text` on one line inside `rect`: when it is too wide it first shrinks, down to
// `minimumScale` of the font's size, and only then loses its end to an ellipsis.
void drawFittedText(QPainter& painter, const QRectF& rect, const QString& text, QFont font,
                    Qt::Alignment alignment, double minimumScale);

// Keyboard use of the popover's controls. Each control is reached with Tab in reading order
// (and focused by a click too); a button, pill, card or switch is pressed with Space (Qt's
// own) or Enter, which this makes every such button of the popover understand.
void acceptPopoverKeyboard(QAbstractButton* button);
// The ring a control with the keyboard focus draws just inside `shape` (its own coordinates),
// in the palette's highlight (the accent), or a darker shade of it where the shape is filled
// with the accent; nothing while it has no focus or the mouse was used last
// (PopoverFocusRing).
void drawFocusRing(QPainter& painter, const QWidget& control, const QRectF& shape, qreal radius,
                   bool onAccentFill = false);
inline constexpr qreal kFocusRingWidth = 2;

// A push button of the popover, bordered or prominent, with an optional symbol before its
// text. It never stays pressed; Tab reaches it, and its border shows the focus.
class PopoverPushButton final : public QPushButton {
  Q_OBJECT

public:
  PopoverPushButton(PopoverButtonStyle style, double fontSize, QWidget* parent = nullptr);

  // A symbol name of the resources, or empty for none.
  void setSymbol(const QString& symbol) { symbol_ = symbol; }
  [[nodiscard]] const QString& symbol() const { return symbol_; }
  void applyAppearance(const PopoverAppearance& appearance);

private:
  PopoverButtonStyle style_;
  QString symbol_;
  std::optional<PopoverAppearance> appearance_;
};

// An on/off switch of the mini size. It shows the value it was last given and never flips
// itself: a click (or Space or Enter) only reports the value asked for, and the switch moves
// when the next state says so. It is checkable, so that assistive technology reads its state;
// the checked state is always the value drawn.
class PopoverSwitch final : public QAbstractButton {
  Q_OBJECT

public:
  explicit PopoverSwitch(QWidget* parent = nullptr);

  void applyState(bool on, const PopoverAppearance& appearance);
  [[nodiscard]] bool isOn() const { return on_; }
  [[nodiscard]] QSize sizeHint() const override;

  // Called with the value asked for on every click.
  std::function<void(bool)> onFlip;

protected:
  void paintEvent(QPaintEvent* event) override;
  // The state changes only with the next applyState().
  void nextCheckState() override {}

private:
  bool on_ = false;
  QColor onColor_;
  QColor offColor_;
};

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

// A continuous slider of the mini size over [minimum, maximum]. Each move by the user
// reports the new value; a value arriving from the state is shown unless the user is
// dragging the handle, so that a drag is never pulled back by its own echo.
//
// It sits in a scrolling column, and a wheel turned to scroll must never change a value on
// the way: while the column can scroll the wheel always passes on and scrolls it, focused
// slider or not. Only where nothing scrolls does the wheel move a slider, and only a focused
// one (a click or Tab) under the pointer. A drag, a click on the groove and the keys move it
// too: the arrow keys by a hundredth of its range, Page Up and Down by a tenth, Home and End
// to its ends.
class PopoverSlider final : public QSlider {
  Q_OBJECT

public:
  PopoverSlider(double minimum, double maximum, QWidget* parent = nullptr);

  void applyState(double value, const PopoverAppearance& appearance);
  [[nodiscard]] double currentValue() const;
  // The value of a slider position; positions run 0…kSteps.
  [[nodiscard]] double valueAt(int position) const;

  static constexpr int kSteps = 1000;
  static constexpr int kKeyStep = kSteps / 100;
  static constexpr int kPageStep = kSteps / 10;
  std::function<void(double)> onChange;

protected:
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  double minimum_;
  double maximum_;
  std::optional<PopoverAppearance> appearance_;
};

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

// A titled slider with its value beside it: the title (of a fixed width, or its natural
// one when `titleWidth` is 0), the slider taking the width left and the value label in a
// frame of its own fixed width, trailing-aligned with digits of equal width, so that the
// slider keeps its length as the number changes.
struct PopoverSliderRowStyle {
  double titleSize = kPopoverCaptionSize;
  bool secondaryTitle = false;
  int titleWidth = 0;
  int spacing = 8;
  int valueWidth = 38;
};

class PopoverSliderRow final : public QWidget {
  Q_OBJECT

public:
  PopoverSliderRow(double minimum, double maximum, PopoverSliderRowStyle style,
                   QWidget* parent = nullptr);

  void applyState(const QString& title, double value, const QString& valueText,
                  const PopoverAppearance& appearance);
  [[nodiscard]] QLabel* title() const { return title_; }
  [[nodiscard]] PopoverSlider* slider() const { return slider_; }
  [[nodiscard]] QLabel* valueLabel() const { return value_; }

private:
  PopoverSliderRowStyle style_;
  QLabel* title_;
  PopoverSlider* slider_;
  QLabel* value_;
};

// A titled switch: the title on one line, a flexible space of at least `minimumGap` points,
// then the switch.
class PopoverSwitchRow final : public QWidget {
  Q_OBJECT

public:
  explicit PopoverSwitchRow(int minimumGap, QWidget* parent = nullptr);

  void applyState(const QString& title, bool on, const PopoverAppearance& appearance);
  [[nodiscard]] QLabel* title() const { return title_; }
  [[nodiscard]] PopoverSwitch* toggle() const { return switch_; }

private:
  QLabel* title_;
  PopoverSwitch* switch_;
};

}  // namespace mistvale
