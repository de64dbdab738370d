#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace mistvale {

// The popover's monochrome symbols, drawn as SVG in the application's resources and tinted
// when rendered. `name` is the file name without ".svg" (for example "snowflake",
// "pause.fill"); `size` is in device-independent pixels, and the pixmap carries the device
// pixel ratio so that it stays sharp on scaled screens. An unknown name gives a null pixmap.
[[nodiscard]] QPixmap popoverSymbol(const QString& name, int size, const QColor& color,
                                    qreal devicePixelRatio);

}  // namespace mistvale
