/*
 * Lays out the heads-up texts with QTextLayout, turns their sizes into panel frames and draws both
 * with QPainter. place() and paint() share measure(), so on the same device, bounds and content
 * the frames reported are the frames painted. The layout functions work y-up with labels relative
 * to their panel, and flipped() makes those frames absolute and y-down before anything is drawn.
 * Nothing is kept between calls: a Measured lives for one call, and its laid-out lines are what
 * gets drawn unless a label has to be elided.
 */
#include "app/overlay/heads_up_painter.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>

#include "app/overlay/heads_up_style.h"

namespace mistvale {

namespace {

// The dots per inch a device that states none is taken to have, and the points per inch.
constexpr int kFallbackDpi = 96;
constexpr double kPointsPerInch = 72.0;
// The width a single line is laid out in: wider than any screen.
constexpr double kUnboundedLineWidth = 1.0e6;

QFont fontOf(QPaintDevice& device, double points, QFont::Weight weight) {
  QFont font = QGuiApplication::font();
  // A point of the layout is a logical pixel of the device.
  const int dpi = device.logicalDpiY() > 0 ? device.logicalDpiY() : kFallbackDpi;
  // Undoes Qt's conversion from points to pixels: at 96 dpi a size of 11.5 becomes 8.625 points,
  // which Qt renders 11.5 logical pixels high.
  font.setPointSizeF(points * kPointsPerInch / dpi);
  font.setWeight(weight);
  return font;
}

QColor colorOf(Float4 rgba) {
  return QColor::fromRgbF(rgba.x, rgba.y, rgba.z, rgba.w);
}

QRectF qtRect(const Rect& r) {
  return {r.x, r.y, r.width, r.height};
}

// A text laid out on one line, as a label sized to fit it.
struct OneLine {
  // Empty until layOutOneLine() builds it in place, since a QTextLayout can be neither copied nor
  // assigned. paintLabel() dereferences it unchecked, so it must be laid out first.
  std::optional<QTextLayout> layout;
  Size size;
};

void layOutOneLine(OneLine& line, const QString& text, const QFont& font, QPaintDevice& device) {
  QTextLayout& layout = line.layout.emplace(text, font, &device);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine textLine = layout.createLine();
  if (textLine.isValid()) {
    // A line is laid out only once it has a width.
    textLine.setLineWidth(kUnboundedLineWidth);
    textLine.setPosition({0, 0});
    // The natural width is what the text takes up, not the huge width the line was given, so a
    // panel sized from it fits the text.
    line.size = {textLine.naturalTextWidth(), textLine.height()};
  }
  layout.endLayout();
}

// The message wrapped within `width`; its size counts every line, as a measurement of the
// whole text does, while only the first lines are painted.
struct Wrapped {
  std::optional<QTextLayout> layout;
  Size size;
};

void layOutWrapped(Wrapped& wrapped, const QString& text, const QFont& font, double width,
                   QPaintDevice& device) {
  QTextLayout& layout = wrapped.layout.emplace(text, font, &device);
  QTextOption option;
  // A word wider than the line is broken inside, so it cannot run past the width.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  double y = 0;
  double widest = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition({0, y});
    y += line.height();
    widest = std::max(widest, line.naturalTextWidth());
  }
  layout.endLayout();
  wrapped.size = {widest, y};
}

// The layouts of a panel in the overlay's top-left space.
HeadsUpPanelLayout flipped(const HeadsUpPanelLayout& yUp, double boundsHeight) {
  const Rect panel = flippedToTopLeft(yUp.panel, boundsHeight);
  // The label is flipped within its panel's height, then moved by the flipped panel's corner. In
  // bounds 100 high, a panel at y 10 and 20 high gets y 70; its label at y 4 and 10 high becomes 6
  // inside the panel, so 76 in the overlay.
  Rect label = flippedToTopLeft(yUp.label, yUp.panel.height);
  label.x += panel.x;
  label.y += panel.y;
  return {panel, label};
}

BlessingCardLayout flipped(const BlessingCardLayout& yUp, double boundsHeight) {
  const Rect card = flippedToTopLeft(yUp.card, boundsHeight);
  const auto inCard = [&](const Rect& r) {
    Rect out = flippedToTopLeft(r, yUp.card.height);
    out.x += card.x;
    out.y += card.y;
    return out;
  };
  return {card, inCard(yUp.title), inCard(yUp.message)};
}

// Everything measured for one frame's content.
struct Measured {
  OneLine badge;
  OneLine pill;
  OneLine title;
  Wrapped message;
  HeadsUpPlacement placement;
};

// Expects a fresh Measured: parts absent from the content are left untouched. Each placement is
// set together with its layout, which lets paint() test the placement alone.
void measure(Measured& m, QPaintDevice& device, QSizeF qtBounds, const HeadsUpContent& content) {
  const Size bounds{qtBounds.width(), qtBounds.height()};
  if (content.badge) {
    layOutOneLine(m.badge, *content.badge, HeadsUpPainter::badgeFont(device), device);
    m.placement.badge = flipped(layoutBadge(m.badge.size, bounds), bounds.height);
  }
  if (content.pill) {
    layOutOneLine(m.pill, *content.pill, HeadsUpPainter::pillFont(device), device);
    m.placement.pill = flipped(layoutGesturePill(m.pill.size, bounds), bounds.height);
  }
  if (content.card) {
    layOutOneLine(m.title, content.card->title, HeadsUpPainter::cardTitleFont(device), device);
    // The wrap width comes from the bounds alone, because the card has no frame until the wrapped
    // message's height is known.
    layOutWrapped(m.message, content.card->message, HeadsUpPainter::cardMessageFont(device),
                  blessingMessageWidth(bounds), device);
    // The badge's presence is an input of the card's layout, so a card placement holds only for
    // content with the same badge visibility.
    m.placement.card =
        flipped(layoutBlessingCard(m.title.size, m.message.size,
                                   content.badge ? BadgeVisibility::shown : BadgeVisibility::hidden,
                                   bounds),
                bounds.height);
  }
}

void paintPanel(QPainter& painter, const Rect& frame, const heads_up::PanelStyle& style) {
  const QRectF rect = qtRect(frame);
  QPainterPath path;
  path.addRoundedRect(rect, style.cornerRadius, style.cornerRadius);
  painter.fillPath(path, colorOf(heads_up::kPanelFill));
  // The border lies inside the panel's edge, as a layer's border does.
  const double inset = style.borderWidth * 0.5;
  QPainterPath border;
  // A stroke straddles its path, so the path moves in by half the border: a border of 1.0 on a
  // corner radius of 14 follows a path 0.5 inside with radius 13.5, which keeps both curves
  // concentric.
  border.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), style.cornerRadius - inset,
                        style.cornerRadius - inset);
  painter.strokePath(border, QPen(colorOf(style.borderColor), style.borderWidth));
}

// Draws a one-line text centred in its label frame, elided when the frame is narrower.
void paintLabel(QPainter& painter, const OneLine& line, const QString& text, const QFont& font,
                const Rect& frame, Float4 color) {
  painter.setPen(colorOf(color));
  painter.setFont(font);
  const QRectF rect = qtRect(frame);
  // Half a pixel of slack keeps rounding from eliding a text that fits. In a frame 100 wide, a
  // text of 100.4 is drawn whole, starting 0.2 left of the frame, while one of 100.6 is elided.
  if (line.size.width <= frame.width + 0.5) {
    const QPointF origin(rect.x() + (rect.width() - line.size.width) * 0.5,
                         rect.y() + (rect.height() - line.size.height) * 0.5);
    line.layout->draw(&painter, origin);
    return;
  }
  // The finished layout holds the full text, so the elided form is drawn from the string with the
  // same font.
  const QFontMetricsF metrics(font, painter.device());
  painter.drawText(rect, Qt::AlignCenter,
                   metrics.elidedText(text, Qt::ElideRight, std::max(0.0, rect.width())));
}

void paintMessage(QPainter& painter, const Wrapped& wrapped, const Rect& frame) {
  painter.setPen(colorOf(heads_up::kCardMessageColor));
  painter.save();
  // Cuts off whatever reaches beyond the message frame; the save and restore around it keep the
  // clip from later drawing.
  painter.setClipRect(qtRect(frame));
  const int lines = std::min(wrapped.layout->lineCount(), heads_up::kCardMessageMaxLines);
  const double textWidth = frame.width;
  for (int i = 0; i < lines; ++i) {
    const QTextLine line = wrapped.layout->lineAt(i);
    // Each line centred in the card's text width.
    const double dx = (textWidth - line.naturalTextWidth()) * 0.5 - line.naturalTextRect().x();
    line.draw(&painter, {frame.x + dx, frame.y});
  }
  painter.restore();
}

}  // namespace

QFont HeadsUpPainter::badgeFont(QPaintDevice& device) {
  return fontOf(device, heads_up::kBadgeFontSize, QFont::Medium);
}
QFont HeadsUpPainter::pillFont(QPaintDevice& device) {
  return fontOf(device, heads_up::kPillFontSize, QFont::DemiBold);
}
QFont HeadsUpPainter::cardTitleFont(QPaintDevice& device) {
  return fontOf(device, heads_up::kCardTitleFontSize, QFont::DemiBold);
}
QFont HeadsUpPainter::cardMessageFont(QPaintDevice& device) {
  return fontOf(device, heads_up::kCardMessageFontSize, QFont::Medium);
}

HeadsUpPlacement HeadsUpPainter::place(QPaintDevice& device, QSizeF bounds,
                                       const HeadsUpContent& content) {
  Measured m;
  measure(m, device, bounds, content);
  return m.placement;
}

void HeadsUpPainter::paint(QPainter& painter, QSizeF bounds, const HeadsUpContent& content) {
  QPaintDevice* device = painter.device();
  // An inactive painter has no device, and without one the fonts and texts cannot be measured.
  if (!device) return;
  Measured m;
  measure(m, *device, bounds, content);
  // Hands the painter back with the caller's hints, pen, font and opacity.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  if (m.placement.badge) {
    paintPanel(painter, m.placement.badge->panel, heads_up::kBadgeStyle);
    paintLabel(painter, m.badge, *content.badge, badgeFont(*device), m.placement.badge->label,
               heads_up::kLabelColor);
  }
  if (m.placement.pill) {
    paintPanel(painter, m.placement.pill->panel, heads_up::kPillStyle);
    paintLabel(painter, m.pill, *content.pill, pillFont(*device), m.placement.pill->label,
               heads_up::kLabelColor);
  }
  // A card at alpha 0 is still measured but not painted, so place() reports its frame even while
  // it is invisible.
  if (m.placement.card && content.card->alpha > 0) {
    // Opacity scales each fill, stroke and text by itself, not the finished card as one picture:
    // at 0.5 the panel fill's alpha of 0.74 paints as 0.37.
    painter.setOpacity(std::min(content.card->alpha, 1.0));
    paintPanel(painter, m.placement.card->card, heads_up::kCardStyle);
    paintLabel(painter, m.title, content.card->title, cardTitleFont(*device),
               m.placement.card->title, heads_up::kCardTitleColor);
    paintMessage(painter, m.message, m.placement.card->message);
    painter.setOpacity(1);
  }
  painter.restore();
}

}  // namespace mistvale
