#pragma once

#include <optional>

#include "core/base/clock.h"
#include "core/base/vector_types.h"
#include "core/desktop/coordinate_converter.h"
#include "core/desktop/mouse_wind_tracker.h"
#include "core/desktop/screen_descriptor.h"
#include "core/desktop/shared_frame_input.h"
#include "core/render/gl_snow_renderer.h"
#include "core/render/snow_drawing_surface.h"
#include "core/render/snow_frame_records.h"
#include "core/scene/snow_simulation.h"
#include "core/settings/snow_settings.h"

namespace mistvale {

// The pointer and the time step of one frame, as the frame loop hands them to the scene.
struct SnowFrameInput {
  // Screen-local point (y down); (0, 0) when the pointer is absent.
  Float2 mouse;
  bool mousePresent = false;
  // Seconds since the previous stepped frame (1/60 on the first).
  float dt = 0;
  // Points per second, y down; (0, 0) when the pointer is absent.
  Float2 mouseVelocity;

  friend constexpr bool operator==(const SnowFrameInput&, const SnowFrameInput&) = default;
};

// Paints over a finished scene before the frame is presented: the heads-up displays.
class OverScenePainter {
public:
  virtual ~OverScenePainter() = default;
  // The framebuffer that is presented is bound for drawing, with the scene in it.
  virtual void paintOverScene() = 0;
};

// The frame of one screen: owns the screen's SnowSimulation and its frame records, and every
// tick takes the shared input, steps the scene with one input record, lets its writers fill
// the records, has the renderer draw them into the surface's target, lets the heads-up
// displays paint over the scene and presents. A frame whose buffer slot the GPU still reads
// is skipped whole: no input is taken, nothing steps and no time passes for the scene.
// Nothing is allocated per frame. Main thread only, with the renderer's context current.
class ScreenFrameLoop {
public:
  enum class FrameOutcome {
    // The slot was still in flight: nothing was stepped or drawn.
    skipped,
    // The scene stepped and wrote its records, but the surface had nothing to draw into.
    dropped,
    drawn,
  };

  // The loop of `screen` with its own simulation, seeded by the screen's display number and
  // sized to its frame, drawn by `renderer`. The renderer and the clock must outlive it.
  ScreenFrameLoop(const SnowSettings& settings, const ScreenDescriptor& screen,
                  CoordinateConverter converter, GLSnowRenderer& renderer, const Clock& clock);
  ScreenFrameLoop(const ScreenFrameLoop&) = delete;
  ScreenFrameLoop& operator=(const ScreenFrameLoop&) = delete;

  // One display frame into `surface`.
  FrameOutcome runFrame(SnowDrawingSurface& surface);
  // Draws the records of the last stepped frame into `surface` again, without taking input
  // or stepping the scene: a monitor whose own rate skips this tick of a window it shares
  // with faster ones. The over-scene painter paints again; nothing is presented by the loop
  // itself beyond the surface's present(). Skipped while the next slot is in flight.
  FrameOutcome redrawFrame(SnowDrawingSurface& surface);
  // Whether the frame that would be drawn now must be skipped: the GPU still reads its slot.
  [[nodiscard]] bool isNextSlotInFlight() { return renderer_.isNextSlotInFlight(); }

  // Where the pointer and the play-mode poll come from; without one the pointer is absent.
  // It must outlive the loop or be replaced first.
  void setSharedInput(SharedFrameInput* input) { sharedInput_ = input; }
  // What paints over the scene of every drawn frame; none paints nothing.
  void setOverScenePainter(OverScenePainter* painter) { overScenePainter_ = painter; }

  // The view's bounds changed; the scene is resized only when both sides exceed one point.
  // Also the on-demand resize to the view's current size.
  void viewSizeChanged(double width, double height);
  // Adopts a changed screen: stores it and the converter, resizes the scene to the screen's
  // frame and lays the string lights out again.
  void updateScreen(const ScreenDescriptor& screen, CoordinateConverter converter);

  [[nodiscard]] SnowSimulation& simulation() { return simulation_; }
  [[nodiscard]] const ScreenDescriptor& screen() const { return screen_; }
  [[nodiscard]] const CoordinateConverter& converter() const { return converter_; }
  void setConverter(CoordinateConverter converter) { converter_ = converter; }
  // The input record the scene stepped with last.
  [[nodiscard]] const SnowFrameInput& lastInput() const { return lastInput_; }
  // The records the writers filled last.
  [[nodiscard]] const SnowFrameRecords& records() const { return records_; }

private:
  [[nodiscard]] SnowFrameInput frameInput(float dt);
  // Draws the records into the surface, paints over them and presents.
  FrameOutcome drawRecords(SnowDrawingSurface& surface);
  void writeRecords();

  SnowSimulation simulation_;
  GLSnowRenderer& renderer_;
  const Clock& clock_;
  ScreenDescriptor screen_;
  CoordinateConverter converter_;
  SharedFrameInput* sharedInput_ = nullptr;
  OverScenePainter* overScenePainter_ = nullptr;
  SnowFrameRecords records_;
  SnowFrameInput lastInput_;
  // Clock time of the previous stepped frame; 0 before the first.
  double lastFrameTimestamp_ = 0;
};

}  // namespace mistvale
