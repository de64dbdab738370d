#include "app/snowflake_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace mistvale {
namespace {

constexpr int kTraySizes[] = {16, 22, 24, 32, 48, 64};
// The one-colour glyphs: near white and near black rather than pure, as panel symbols are.
const QColor kLightGlyph(245, 247, 250);
const QColor kDarkGlyph(32, 33, 36);
const QColor kOutline(0, 0, 0, 200);

QPainterPath armPath(double radius) {
  QPainterPath arm;
  arm.moveTo(0, 0);
  arm.lineTo(0, -radius);
  // Two pairs of branches, the outer one shorter, at 45 degrees to the arm.
  for (const auto& [along, length] : {std::pair{0.45, 0.30}, std::pair{0.72, 0.20}}) {
    const double y = -radius * along;
    const double reach = radius * length * std::numbers::sqrt2 / 2.0;
    arm.moveTo(0, y);
    arm.lineTo(-reach, y - reach);
    arm.moveTo(0, y);
    arm.lineTo(reach, y - reach);
  }
  return arm;
}

// Draws the six arms with `pen` onto a painter whose origin is the glyph's centre.
void drawArms(QPainter& painter, const QPen& pen, double radius) {
  painter.setPen(pen);
  const QPainterPath arm = armPath(radius);
  for (int i = 0; i < 6; ++i) {
    painter.drawPath(arm);
    painter.rotate(60);
  }
}

double strokeWidth(int size) {
  return std::max(1.0, size / 12.0);
}

}  // namespace

TrayIconTint trayIconTint(std::optional<ColorScheme> portalScheme) {
  if (!portalScheme) return TrayIconTint::outlined;
  return *portalScheme == ColorScheme::dark ? TrayIconTint::lightGlyph : TrayIconTint::darkGlyph;
}

QPixmap snowflakePixmap(int size, const QColor& color) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(size / 2.0, size / 2.0);
  drawArms(painter, QPen(color, strokeWidth(size), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
           size * 0.44);
  return pixmap;
}

QPixmap outlinedSnowflakePixmap(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(size / 2.0, size / 2.0);
  // The arms are a little shorter, so that the outline stays inside the pixmap.
  const double radius = size * 0.42;
  // A thinner glyph in a one-pixel-ish outline keeps the branches apart at tray sizes.
  const double width = std::max(1.0, size / 14.0);
  const double outline = std::max(0.75, size / 32.0);
  drawArms(painter, QPen(kOutline, width + 2 * outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
           radius);
  drawArms(painter, QPen(kLightGlyph, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin), radius);
  return pixmap;
}

QIcon snowflakeIcon(const QColor& color) {
  QIcon icon;
  for (const int size : kTraySizes)
    icon.addPixmap(snowflakePixmap(size, color));
  icon.setIsMask(true);
  return icon;
}

QIcon snowflakeIcon(TrayIconTint tint) {
  switch (tint) {
    case TrayIconTint::lightGlyph: return snowflakeIcon(kLightGlyph);
    case TrayIconTint::darkGlyph: return snowflakeIcon(kDarkGlyph);
    case TrayIconTint::outlined: break;
  }
  QIcon icon;
  for (const int size : kTraySizes)
    icon.addPixmap(outlinedSnowflakePixmap(size));
  return icon;
}

}  // namespace mistvale
