#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>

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
// A colour as a style sheet writes it.
[[nodiscard]] QString popoverCssColor(const QColor& color);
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
// in the palette's highlight (the accent), or where the shape is filled with the accent in the
// popover's ground colour, a little further inside; nothing while it has no focus or the mouse
// was used last (PopoverFocusRing).
void drawFocusRing(QPainter& painter, const QWidget& control, const QRectF& shape, qreal radius,
                   bool onAccentFill = false);
inline constexpr qreal kFocusRingWidth = 2;

}  // namespace mistvale
