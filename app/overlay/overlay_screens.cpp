#include "app/overlay/overlay_screens.h"

#include <algorithm>

namespace mistvale {

namespace {

bool within(const Rect& inner, const Rect& outer) {
  return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() &&
         inner.minY() >= outer.minY() && inner.maxY() <= outer.maxY();
}

}  // namespace

std::vector<ScreenDescriptor> OverlayScreens::screensWithOwnArea(
    std::span<const ScreenDescriptor> screens) {
  std::vector<ScreenDescriptor> kept;
  kept.reserve(screens.size());
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const Rect& frame = screens[i].frame;
    // An empty frame covers nothing and is left as it comes.
    bool covered = false;
    for (std::size_t j = 0; j < screens.size() && !covered && !frame.isEmpty(); ++j) {
      if (j == i || screens[j].frame.isEmpty() || !within(frame, screens[j].frame)) continue;
      // Of two equal frames the earlier keeps its overlay; a strictly larger one always does.
      covered = !(screens[j].frame == frame) || j < i;
    }
    if (!covered) kept.push_back(screens[i]);
  }
  return kept;
}

CoordinateConverter OverlayScreens::rebuild(std::span<const ScreenDescriptor> allScreens,
                                            ScreenOverlayFactory& factory,
                                            const SnowSettings& settings) {
  // The coordinates stay those of every screen; only the overlays skip the covered ones.
  const CoordinateConverter converter(allScreens);
  const std::vector<ScreenDescriptor> screens = screensWithOwnArea(allScreens);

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
    ScreenOverlay& made = *overlay;
    entries_.emplace(screen.displayID, Entry{screen, std::move(overlay)});
    made.surface().showWithoutActivating();
  }
  return converter;
}

void OverlayScreens::removeAll() {
  std::map<std::uint32_t, Entry> removed;
  removed.swap(entries_);
  for (auto& [id, entry] : removed)
    entry.overlay->retire();
}

std::vector<RenderStateScreen> OverlayScreens::renderStateScreens() const {
  std::vector<RenderStateScreen> screens;
  screens.reserve(entries_.size());
  for (const auto& [id, entry] : entries_) {
    screens.push_back(
        RenderStateScreen{entry.screen, entry.overlay->surface(), entry.overlay->scene()});
  }
  return screens;
}

}  // namespace mistvale
