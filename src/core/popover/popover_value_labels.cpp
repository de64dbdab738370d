#include "core/popover/popover_value_labels.h"

#include <cmath>

#include "core/localization/mistvale_strings.h"

namespace mistvale {
namespace {

std::string percent(double fraction) {
  // Only a direct assignment can make a field non-finite; it shows as 0 rather than as
  // whatever lround makes of it.
  if (!std::isfinite(fraction)) fraction = 0;
  return std::to_string(std::lround(fraction * 100.0)) + "%";
}

}  // namespace

std::string PopoverValueLabels::density(const SnowSettings& settings) {
  return std::to_string(settings.targetAmbientCount());
}

std::string PopoverValueLabels::wind(const SnowSettings& settings) {
  return percent(settings.wind);
}

std::string PopoverValueLabels::snowDepth(const SnowSettings& settings, ResolvedLanguage language) {
  // maxSnowDepth() works in single precision, as the scene does; the label rounds that.
  const long points = std::lround(settings.maxSnowDepth());
  return std::to_string(points) + " " +
         std::string(MistvaleStrings{language}.text(MistvaleStringKey::unitPoints));
}

std::string PopoverValueLabels::glow(const SnowSettings& settings) {
  return percent(settings.lightBrightness);
}

std::string PopoverValueLabels::wallpaperHelp(WinterWallpaperPreset preset,
                                              ResolvedLanguage language) {
  const MistvaleStrings strings{language};
  return std::string(strings.wallpaperName(preset)) + " \u00b7 " +
         std::string(strings.wallpaperTagline(preset));
}

GestureStatusLook GestureStatusLook::of(const VisionGestureStatus& status) {
  using Kind = VisionGestureStatus::Kind;
  switch (status.kind()) {
    case Kind::running: return {.showsRunningDot = true, .isWarning = false};
    case Kind::permissionDenied:
    case Kind::unavailable: return {.showsRunningDot = false, .isWarning = true};
    case Kind::off:
    case Kind::starting: break;
  }
  return {};
}

}  // namespace mistvale
