#pragma once

#include "core/base/vector_types.h"

namespace mistvale::heads_up {

// The look of the three heads-up panels: small translucent dark panels with rounded corners
// and a thin light border, white text. Sizes are points (logical pixels), colours RGBA 0…1.

struct PanelStyle {
  double cornerRadius;
  double borderWidth;
  Float4 borderColor;
};

// The panels' own fill. The window system here offers no blur behind a window, so a dark,
// mostly opaque tint stands in for a frosted heads-up material and keeps the text readable
// over bright snow.
inline constexpr Float4 kPanelFill{0.08f, 0.10f, 0.14f, 0.74f};

inline constexpr PanelStyle kBadgeStyle{15, 0.5, {1, 1, 1, 0.24f}};
inline constexpr PanelStyle kPillStyle{13, 0.75, {0.78f, 0.92f, 1.0f, 0.34f}};
inline constexpr PanelStyle kCardStyle{14, 1.0, {1.0f, 0.85f, 0.5f, 0.45f}};

inline constexpr Float4 kLabelColor{1, 1, 1, 0.95f};
inline constexpr Float4 kCardTitleColor{1.0f, 0.87f, 0.54f, 0.98f};
inline constexpr Float4 kCardMessageColor{1, 1, 1, 0.96f};

// Font sizes in points and whether the face is semibold (else medium).
inline constexpr double kBadgeFontSize = 11.5;
inline constexpr double kPillFontSize = 11.5;
inline constexpr double kCardTitleFontSize = 11.5;
inline constexpr double kCardMessageFontSize = 13;
// The message wraps at word boundaries onto at most this many lines.
inline constexpr int kCardMessageMaxLines = 2;

}  // namespace mistvale::heads_up
