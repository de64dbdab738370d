/*
 * Breaks a text into lines for a given width and paints them. lines() does the breaking for
 * measuring, counting and painting alike, so the height given to the layout matches what is drawn.
 * It keeps no result between calls, so a new width, font or text needs no cache to be cleared.
 */
#include "app/popover/popover_wrapped_text.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "app/popover/popover_controls.h"
#include "app/popover/popover_emoji.h"

namespace mistvale {

PopoverWrappedText::PopoverWrappedText(double fontSize, QFont::Weight weight, int maxLines,
                                       double extraLineSpacing, QWidget* parent)
    : QWidget(parent),
      fontSize_(fontSize),
      weight_(weight),
      maxLines_(maxLines),
      extraLineSpacing_(extraLineSpacing) {
  // Without this flag the layout would not ask heightForWidth() for the height.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QFont PopoverWrappedText::textFont() const {
  return popoverFont(font(), fontSize_, weight_);
}

void PopoverWrappedText::applyState(const QString& text, const QColor& color) {
  if (text == text_ && color == color_) return;
  // A new colour alone leaves the line breaks as they are, so only a new text makes the layout
  // measure again.
  const bool relayout = text != text_;
  text_ = text;
  color_ = color;
  if (relayout) updateGeometry();
  update();
}

std::vector<PopoverWrappedText::Line> PopoverWrappedText::lines(int width) const {
  std::vector<Line> result;
  if (text_.isEmpty() || width <= 0) return result;
  const QFont font = textFont();
  const QFontMetricsF metrics(font);
  const double step = metrics.lineSpacing() + extraLineSpacing_;
  double y = 0;
  // Each paragraph (a line feed starts one) wraps at word boundaries.
  const QStringList paragraphs = text_.split(QLatin1Char('\n'));
  for (int p = 0; p < paragraphs.size(); ++p) {
    QTextLayout layout(paragraphs[p], font);
    setEmojiFormats(layout, paragraphs[p], font);
    QTextOption option;
    // A word wider than the whole line is broken inside rather than running over the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      QString piece = paragraphs[p].mid(line.textStart(), line.textLength());
      // With a limit of 2 this is reached once one line is stored; a limit of 0 means no limit.
      if (maxLines_ > 0 && static_cast<int>(result.size()) == maxLines_ - 1) {
        // The last line allowed takes the rest of the text and ends in an ellipsis.
        const QString rest = paragraphs.mid(p).join(QLatin1Char(' '));
        // `rest` begins with the current paragraph, so the line's start within that paragraph is
        // valid here too.
        const QString tail = rest.mid(line.textStart());
        // A following paragraph does not force an ellipsis: elidedText() returns a text that fits
        // unchanged.
        const bool more = metrics.horizontalAdvance(tail) > width || p + 1 < paragraphs.size();
        piece = more ? metrics.elidedText(tail, Qt::ElideRight, width) : tail;
        result.push_back({piece.trimmed(), y});
        layout.endLayout();
        return result;
      }
      result.push_back({piece.trimmed(), y});
      y += step;
    }
    layout.endLayout();
  }
  return result;
}

int PopoverWrappedText::lineCount() const {
  return static_cast<int>(lines(width()).size());
}

int PopoverWrappedText::heightForWidth(int width) const {
  const auto count = static_cast<int>(lines(width).size());
  if (count == 0) return 0;
  // Extra spacing goes between lines only. Two lines of 13.2 with 2 extra need 28.4, rounded up to
  // 29 so that the last line is not cut.
  const QFontMetricsF metrics(textFont());
  return static_cast<int>(
      std::ceil(count * metrics.lineSpacing() + (count - 1) * extraLineSpacing_));
}

QSize PopoverWrappedText::sizeHint() const {
  // The column is 310 points wide; a wrapped text asks for no more.
  constexpr int kNaturalWidth = 310;
  return {kNaturalWidth, heightForWidth(kNaturalWidth)};
}

QSize PopoverWrappedText::minimumSizeHint() const {
  return {0, 0};
}

void PopoverWrappedText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(textFont());
  painter.setPen(color_);
  const QFont font = textFont();
  for (const Line& line : lines(width())) {
    // Each line is laid out again on its own, so that its emoji take the colour font too.
    QTextLayout layout(line.text, font, this);
    setEmojiFormats(layout, line.text, font);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    // Only one line is created, so a second wrap would lose text. The generous width prevents that
    // when this layout measures slightly wider than the first.
    if (textLine.isValid()) textLine.setLineWidth(std::max(width(), 1) * 4.0);
    layout.endLayout();
    // The line's ascent is the text font's, as the line spacing counts it.
    const QFontMetricsF metrics(font);
    // Puts the baselines in step: with a font ascent of 10 and an emoji raising the line's to 12,
    // drawing starts at y - 2 and the baseline stays at y + 10.
    layout.draw(&painter, QPointF(0, line.y + metrics.ascent() -
                                         (textLine.isValid() ? textLine.ascent() : 0)));
  }
}

}  // namespace mistvale
