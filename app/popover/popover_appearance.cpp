/*
 * Turns a light or dark scheme and an accent colour into the set of colours the popover paints
 * with, and that set into a QPalette for its widgets. Both schemes give the label colours the same
 * alphas, so code that scales them with withOpacity() works alike in either.
 */
#include "app/popover/popover_appearance.h"

namespace mistvale {

PopoverAppearance PopoverAppearance::make(ColorScheme scheme, const QColor& accent) {
  // The label colours are black or white at reduced opacity, so that they take a tint of
  // whatever lies behind them; the status colours are a little brighter on dark ground.
  if (scheme == ColorScheme::dark) {
    // Alpha 217 of 255 is about 0.85 and 153 is 0.6; the light set below uses the same two values.
    return {.scheme = scheme,
            .background = QColor(40, 40, 43),
            .primary = QColor(255, 255, 255, 217),
            .secondary = QColor(235, 235, 245, 153),
            .accent = accent,
            .orange = QColor(255, 159, 10),
            .cyan = QColor(100, 210, 255),
            .green = QColor(48, 209, 88)};
  }
  return {.scheme = scheme,
          .background = QColor(246, 246, 246),
          .primary = QColor(0, 0, 0, 217),
          .secondary = QColor(60, 60, 67, 153),
          .accent = accent,
          .orange = QColor(255, 149, 0),
          .cyan = QColor(50, 173, 230),
          .green = QColor(52, 199, 89)};
}

QColor PopoverAppearance::withOpacity(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

QPalette PopoverAppearance::palette() const {
  QPalette palette;
  // Active and inactive windows get the same colours, so the popover does not change its look when
  // it loses activation.
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Window, background);
    palette.setColor(group, QPalette::Base, background);
    palette.setColor(group, QPalette::WindowText, primary);
    palette.setColor(group, QPalette::Text, primary);
    palette.setColor(group, QPalette::ButtonText, primary);
    palette.setColor(group, QPalette::PlaceholderText, secondary);
    palette.setColor(group, QPalette::Highlight, accent);
    palette.setColor(group, QPalette::HighlightedText, Qt::white);
    palette.setColor(group, QPalette::Button,
                     scheme == ColorScheme::dark ? QColor(72, 72, 76) : QColor(255, 255, 255));
  }
  // Disabled text takes the secondary colour, which sets it apart from the primary text of enabled
  // widgets.
  palette.setColor(QPalette::Disabled, QPalette::WindowText, secondary);
  palette.setColor(QPalette::Disabled, QPalette::Text, secondary);
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, secondary);
  return palette;
}

}  // namespace mistvale
