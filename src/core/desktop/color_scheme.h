#pragma once

namespace mistvale {

// The desktop's light or dark appearance.
enum class ColorScheme { light, dark };

}  // namespace mistvale
