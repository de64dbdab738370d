/*
 * Creates the popover's parts and hands them to the content view, the call order here being the
 * order of the sections.
 */
#include "app/popover/popover_sections.h"

#include "app/popover/menu_bar_popover_content_view.h"
#include "app/popover/popover_air_gestures_section.h"
#include "app/popover/popover_atmosphere_section.h"
#include "app/popover/popover_lights_section.h"
#include "app/popover/popover_system_section.h"
#include "app/popover/popover_toy_pills.h"
#include "app/popover/popover_toys_effects_section.h"
#include "app/popover/popover_wallpaper_section.h"

namespace mistvale {

void addPopoverSections(MenuBarPopoverContentView& content) {
  content.addMiddleSection(new PopoverToyPills);
  content.addMiddleSection(new PopoverWallpaperSection);
  content.addMiddleSection(new PopoverLightsSection);
  content.addMiddleSection(new PopoverAtmosphereSection);
  content.addMiddleSection(new PopoverToysEffectsSection);
  // This section and the next take a flag from the content view in their constructors, so they can
  // only be built with the content at hand.
  content.addMiddleSection(new PopoverAirGesturesSection(content.gestureGuideFlag()));
  content.addMiddleSection(new PopoverSystemSection(content.systemOptionsFlag()));
  content.addFooterItem(new PopoverQuitButton);
}

}  // namespace mistvale
