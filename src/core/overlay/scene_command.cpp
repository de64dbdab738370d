/*
 * Carries out a scene command at once: the variant's current alternative picks one overload of a
 * short-lived visitor, which forwards the command's values to the simulation. Gestures go through
 * the simulation's gestures(), the other commands through its commands(). Nothing is queued or
 * stored here, so commands take effect in the order of the calls.
 */
#include "core/overlay/scene_command.h"

#include "core/scene/snow_simulation.h"

namespace mistvale {

namespace {

// One case of applySceneCommand each.
class SceneCommandRunner {
public:
  explicit SceneCommandRunner(SnowSimulation& simulation) : simulation_(simulation) {}

  void operator()(const scene_command::AdoptSettings& command) {
    simulation_.commands().applySettings(command.settings);
  }
  void operator()(scene_command::ForgetWindowLedges) {
    // The empty lists stand for tops, bottoms and window rectangles, the same call applyRenderPlan
    // makes for LedgeUpdate::clear.
    simulation_.commands().updateLedges({}, {}, {});
  }
  void operator()(scene_command::ClearSnowmen) { simulation_.commands().clearSnowmen(); }
  void operator()(scene_command::ClearAllSnow) { simulation_.commands().clearAllSnow(); }
  void operator()(scene_command::BuildSnowman) { simulation_.commands().spawnSnowman(); }
  void operator()(scene_command::SummonSnowcat) { simulation_.commands().summonSnowcat(); }
  void operator()(scene_command::SummonSanta) { simulation_.commands().summonSanta(); }
  void operator()(const scene_command::PlayModeClick& click) {
    simulation_.commands().handleClick(click.point.x, click.point.y);
  }
  void operator()(const scene_command::PlayModeDrag& drag) {
    // The time step is passed on unclamped, including its default of 0.
    simulation_.commands().dragInPlayMode(drag.point.x, drag.point.y, drag.dt);
  }
  void operator()(const scene_command::PlayModeRelease& release) {
    simulation_.commands().releaseInPlayMode(release.point.x, release.point.y);
  }
  void operator()(const scene_command::PointerHover& hover) {
    simulation_.commands().popGiftUnderCursor(hover.point.x, hover.point.y);
  }
  void operator()(const scene_command::Gesture& gesture) {
    simulation_.gestures().handleGesture(gesture.event);
  }
  void operator()(scene_command::CancelInteractions) {
    simulation_.commands().cancelInteractions();
  }

private:
  SnowSimulation& simulation_;
};

}  // namespace

void applySceneCommand(const SceneCommand& command, SnowSimulation& simulation) {
  // A new alternative in SceneCommand needs its own overload above, or this does not compile. A
  // PlayModeClick at (120, 40) ends as handleClick(120, 40).
  std::visit(SceneCommandRunner(simulation), command);
}

}  // namespace mistvale
