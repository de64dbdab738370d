#pragma once

namespace mistvale {

class MenuBarPopoverContentView;

// Fills the content's middle part with its sections, in order (toy pills, winter wallpaper,
// string lights, atmosphere, desktop toys and effects, air gestures, system and power), and
// its footer with the Quit button.
void addPopoverSections(MenuBarPopoverContentView& content);

}  // namespace mistvale
