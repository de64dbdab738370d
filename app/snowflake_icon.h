#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <optional>

#include "app/popover/popover_appearance.h"

namespace mistvale {

// How the tray item's snowflake is drawn on a panel whose colour the application cannot
// see. A dark desktop scheme usually comes with a dark panel, a light one with a light
// panel; with no scheme known the glyph is light with a dark outline, which reads on both
// (the plain black glyph vanished on tint2's near-black panel).
enum class TrayIconTint { lightGlyph, darkGlyph, outlined };

// The tint for the desktop's colour scheme as the settings portal states it.
[[nodiscard]] TrayIconTint trayIconTint(std::optional<ColorScheme> portalScheme);

// The tray item's snowflake: six arms with two pairs of branches each, in one colour on a
// transparent ground, so that it reads like the panel's own monochrome symbols.
[[nodiscard]] QPixmap snowflakePixmap(int size, const QColor& color);
// The same glyph, light, inside a dark outline.
[[nodiscard]] QPixmap outlinedSnowflakePixmap(int size);
// The icon in the usual tray sizes, marked as a mask so that platforms that tint symbols
// may do so.
[[nodiscard]] QIcon snowflakeIcon(const QColor& color);
// The icon in the usual tray sizes for a tint; only the one-colour tints are masks.
[[nodiscard]] QIcon snowflakeIcon(TrayIconTint tint);

}  // namespace mistvale
