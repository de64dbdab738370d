/*
 * Builds a complete set of popover actions whose callbacks do nothing but tally into a map owned
 * by the caller, so a test can fire them and then read which ran and how often. Two small
 * factories make the plain and the on/off callbacks, and the choices build their keys in place.
 */
#pragma once

#include <map>
#include <string>

#include "core/popover/menu_bar_popover_actions.h"

namespace mistvale::testing {

// Popover actions that only count their calls in `calls`, by the action's name: a toggle with
// the value it was given ("onToggleCursorTrail(true)"), a choice with what was chosen
// ("onSelectTheme(blizzard)"). `calls` must outlive the actions.
inline MenuBarPopoverActions recordingPopoverActions(std::map<std::string, int>& calls) {
  // The returned callback keeps the bare `name` pointer, so pass a string literal. The first call
  // inserts the key at zero and raises it to 1; an action that never ran has no entry at all.
  auto count = [&calls](const char* name) { return [&calls, name] { ++calls[name]; }; };
  auto toggle = [&calls](const char* name) {
    // On and off are tallied apart: true, false, false leaves 1 under "(true)" and 2 under
    // "(false)", with no combined total.
    return [&calls, name](bool on) { ++calls[std::string(name) + (on ? "(true)" : "(false)")]; };
  };
  // Designated initializers must follow the order in which the struct declares its fields, so a
  // new action goes in at its declared place.
  return MenuBarPopoverActions{
      .onSelectLanguage =
          [&calls](ResolvedLanguage l) {
            ++calls["onSelectLanguage(" + std::string(rawValue(l)) + ")"];
          },
      .onTogglePause = count("onTogglePause"),
      .onTogglePlayMode = count("onTogglePlayMode"),
      .onBuildSnowman = count("onBuildSnowman"),
      .onClearSnowmen = count("onClearSnowmen"),
      .onClearAllSnow = count("onClearAllSnow"),
      .onSummonSnowcat = count("onSummonSnowcat"),
      .onSummonSanta = count("onSummonSanta"),
      .onSelectWallpaper =
          [&calls](WinterWallpaperPreset p) {
            ++calls["onSelectWallpaper(" + std::string(rawValue(p)) + ")"];
          },
      .onRestoreWallpaper = count("onRestoreWallpaper"),
      .onSelectTheme =
          [&calls](SnowTheme t) { ++calls["onSelectTheme(" + std::string(rawValue(t)) + ")"]; },
      .onToggleAccumulationAndIcicles = toggle("onToggleAccumulationAndIcicles"),
      .onToggleChristmasTree = toggle("onToggleChristmasTree"),
      .onToggleHoldOptionForPlayMode = toggle("onToggleHoldOptionForPlayMode"),
      .onToggleSantaAutoSurprise = toggle("onToggleSantaAutoSurprise"),
      .onToggleFrostVignette = toggle("onToggleFrostVignette"),
      .onToggleCursorTrail = toggle("onToggleCursorTrail"),
      .onToggleSoundEffects = toggle("onToggleSoundEffects"),
      .onRequestAirGesturesToggle = toggle("onRequestAirGesturesToggle"),
      .onConfirmAirGestures = count("onConfirmAirGestures"),
      .onCancelAirGestures = count("onCancelAirGestures"),
      .onSetLaunchAtLogin = toggle("onSetLaunchAtLogin"),
      .onQuit = count("onQuit"),
  };
}

}  // namespace mistvale::testing
