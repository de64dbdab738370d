#pragma once

#include <QColor>
#include <QPalette>

#include "core/desktop/color_scheme.h"

namespace mistvale {

// The colours the popover paints with in one appearance. "Primary" and "secondary" are the
// label colours, "accent" the desktop's selection colour; the status colours are the
// orange, cyan and green that read well on that background.
struct PopoverAppearance {
  ColorScheme scheme = ColorScheme::light;
  QColor background;
  QColor primary;
  QColor secondary;
  QColor accent;
  QColor orange;
  QColor cyan;
  QColor green;

  // The accent is the palette's highlight; everything else follows the scheme.
  [[nodiscard]] static PopoverAppearance make(ColorScheme scheme, const QColor& accent);
  // `color` at `opacity` (0…1) of its own alpha.
  [[nodiscard]] static QColor withOpacity(QColor color, double opacity);
  // A palette for the popover's widgets in this appearance.
  [[nodiscard]] QPalette palette() const;

  friend bool operator==(const PopoverAppearance&, const PopoverAppearance&) = default;
};

}  // namespace mistvale
