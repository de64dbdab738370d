#include "app/snowflake_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace mistvale {

QPixmap snowflakePixmap(int size, const QColor& color) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = size * 0.44;
  QPen pen(color, std::max(1.0, size / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.translate(size / 2.0, size / 2.0);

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
  for (int i = 0; i < 6; ++i) {
    painter.drawPath(arm);
    painter.rotate(60);
  }
  return pixmap;
}

QIcon snowflakeIcon(const QColor& color) {
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64})
    icon.addPixmap(snowflakePixmap(size, color));
  icon.setIsMask(true);
  return icon;
}

}  // namespace mistvale
