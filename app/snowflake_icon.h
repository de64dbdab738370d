#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace mistvale {

// The tray item's snowflake: six arms with two pairs of branches each, in one colour on a
// transparent ground, so that it reads like the panel's own monochrome symbols.
[[nodiscard]] QPixmap snowflakePixmap(int size, const QColor& color);
// The icon in the usual tray sizes, marked as a mask so that platforms that tint symbols
// may do so.
[[nodiscard]] QIcon snowflakeIcon(const QColor& color);

}  // namespace mistvale
