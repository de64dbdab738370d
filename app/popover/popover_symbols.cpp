/*
 * Renders an SVG resource onto a transparent pixmap, then recolours whatever it covered.
 */
#include "app/popover/popover_symbols.h"

#include <QPainter>
#include <QSvgRenderer>

#include "core/base/log.h"

namespace mistvale {

QPixmap popoverSymbol(const QString& name, int size, const QColor& color, qreal devicePixelRatio) {
  QSvgRenderer renderer(QString(":/icons/%1.svg").arg(name));
  if (!renderer.isValid()) {
    logError("popoverSymbol(): no symbol named " + name.toStdString());
    return {};
  }
  // Physical pixels: a size of 12 at a ratio of 1.5 gives 18.
  const int pixels = qRound(size * devicePixelRatio);
  QPixmap pixmap(pixels, pixels);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  // The drawing's coverage keeps its shape; the colour replaces its own.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  // The colour's alpha is multiplied by the coverage, so a half-covered edge pixel stays half
  // transparent.
  painter.fillRect(pixmap.rect(), color);
  painter.end();
  // Set last, so that the painting above works in physical pixels.
  pixmap.setDevicePixelRatio(devicePixelRatio);
  return pixmap;
}

}  // namespace mistvale
