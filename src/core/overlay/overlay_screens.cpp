/*
 * Reconciles a map of overlays, keyed by display number, with the current list of screens. A
 * rebuild makes two passes: the first drops entries whose number is no longer listed, the second
 * updates or creates an entry for each listed screen. An empty list therefore retires everything.
 * Both the first pass and removeAll() detach an overlay from the map before calling retire() on
 * it.
 */
#include "core/overlay/overlay_screens.h"

#include <algorithm>

namespace mistvale {

CoordinateConverter OverlayScreens::rebuild(std::span<const ScreenDescriptor> screens,
                                            ScreenOverlayFactory& factory,
                                            const SnowSettings& settings, const Wiring& wire) {
  const CoordinateConverter converter(screens);

  for (auto it = entries_.begin(); it != entries_.end();) {
    const std::uint32_t id = it->first;
    const bool present = std::any_of(screens.begin(), screens.end(),
                                     [id](const auto& screen) { return screen.displayID == id; });
    if (present) {
      ++it;
      continue;
    }
    // Taken out of the map first, so that nothing the retirement triggers can reach it.
    std::unique_ptr<ScreenOverlay> overlay = std::move(it->second.overlay);
    it = entries_.erase(it);
    overlay->retire();
  }

  for (const ScreenDescriptor& screen : screens) {
    if (const auto it = entries_.find(screen.displayID); it != entries_.end()) {
      it->second.overlay->relayout(screen, converter);
      it->second.screen = screen;
      continue;
    }
    std::unique_ptr<ScreenOverlay> overlay = factory.makeOverlay(screen, converter, settings);
    if (!overlay) continue;
    // The hooks go in before the entry is stored, so entries() does not list the new overlay
    // during this call. An empty Wiring is skipped, since calling one would throw.
    if (wire) wire(*overlay, screen.displayID);
    entries_.emplace(screen.displayID, Entry{screen, std::move(overlay)});
  }
  return converter;
}

void OverlayScreens::removeAll() {
  std::map<std::uint32_t, Entry> removed;
  // entries_ is already empty while the overlays retire, and they are destroyed only when
  // `removed` goes out of scope, after the whole loop.
  removed.swap(entries_);
  for (auto& [id, entry] : removed)
    entry.overlay->retire();
}

std::vector<ScreenDescriptor> OverlayScreens::screens() const {
  std::vector<ScreenDescriptor> screens;
  screens.reserve(entries_.size());
  for (const auto& [id, entry] : entries_)
    screens.push_back(entry.screen);
  return screens;
}

}  // namespace mistvale
