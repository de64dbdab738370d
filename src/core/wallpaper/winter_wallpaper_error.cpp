/*
 * Builds the log line for a wallpaper error from the payload its case carries.
 */
#include "core/wallpaper/winter_wallpaper_error.h"

namespace mistvale {

std::string WinterWallpaperError::description() const {
  switch (kind) {
    case Kind::renderFailed: return "renderFailed(" + std::string(rawValue(preset)) + ")";
    case Kind::writeFailed:
      return "writeFailed(" + message + ")" + (detail.empty() ? "" : ": " + detail);
    case Kind::fileSystem: return message + ": " + code.message();
    case Kind::desktop:
    case Kind::originalNotKept: return message;
    case Kind::unconfirmed: return "unconfirmed: " + message;
  }
  // Reached only when kind holds no named enumerator, since every case above returns.
  return message;
}

}  // namespace mistvale
