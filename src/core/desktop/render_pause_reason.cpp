/*
 * Maps each pause reason to a stable case name and to the text shown as status, through two
 * parallel switches that must both gain a case when a reason is added.
 */
#include "core/desktop/render_pause_reason.h"

namespace mistvale {

std::string_view rawValue(RenderPauseReason reason) {
  switch (reason) {
    case RenderPauseReason::userPaused: return "userPaused";
    case RenderPauseReason::fullscreenApp: return "fullscreenApp";
    case RenderPauseReason::systemSleep: return "systemSleep";
    case RenderPauseReason::displaySleep: return "displaySleep";
    case RenderPauseReason::noCompositor: return "noCompositor";
  }
  // Reached only by a value outside the enumerators, which then reads as a user pause, as it does
  // in statusText.
  return "userPaused";
}

std::string_view statusText(RenderPauseReason reason) {
  switch (reason) {
    case RenderPauseReason::userPaused: return "Paused";
    case RenderPauseReason::fullscreenApp: return "Fullscreen Paused";
    case RenderPauseReason::systemSleep: return "Sleeping";
    case RenderPauseReason::displaySleep: return "Display Asleep";
    case RenderPauseReason::noCompositor: return "Waiting for Compositor";
  }
  return "Paused";
}

}  // namespace mistvale
