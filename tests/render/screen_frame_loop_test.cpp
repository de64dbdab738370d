#include "core/render/screen_frame_loop.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_counter/allocation_counter.h"
#include "core/scene/scene_clock.h"
#include "render/gl_test_support.h"
#include "scene/snow_simulation_test_access.h"

namespace mistvale {
namespace {

using testing::GLTest;
using testing::ManualFences;
using FrameOutcome = ScreenFrameLoop::FrameOutcome;

// What the frame's collaborators were asked, in order, with the scene's time at each call.
struct CallLog {
  struct Call {
    std::string name;
    float sceneTime;
  };
  std::vector<Call> calls;
  const SnowSimulation* scene = nullptr;

  void add(const char* name) { calls.push_back({name, scene->clock().elapsedTime()}); }
  [[nodiscard]] std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (const Call& call : calls)
      result.push_back(call.name);
    return result;
  }
};

// A view's target: an offscreen framebuffer, or none in frames where the view has nothing to
// draw into.
class LoggingSurface final : public SnowDrawingSurface {
public:
  explicit LoggingSurface(CallLog& log) : log_(log) {}

  std::optional<PixelSize> beginFrame() override {
    log_.add("beginFrame");
    if (!hasTarget) return std::nullopt;
    return target->beginFrame();
  }
  void finishScene() override { log_.add("finishScene"); }
  void present() override {
    log_.add("present");
    target->present();
  }

  std::optional<OffscreenFramebuffer> target;
  bool hasTarget = true;

private:
  CallLog& log_;
};

class LoggingInput final : public SharedFrameInput {
public:
  explicit LoggingInput(CallLog& log) : log_(log) {}
  void pollPlayMode() override { log_.add("pollPlayMode"); }
  std::optional<MouseWindTracker::Sample> pointerSample() override {
    log_.add("pointerSample");
    return sample;
  }

  std::optional<MouseWindTracker::Sample> sample;

private:
  CallLog& log_;
};

class LoggingPainter final : public OverScenePainter {
public:
  explicit LoggingPainter(CallLog& log) : log_(log) {}
  void paintOverScene() override { log_.add("paintOverScene"); }

private:
  CallLog& log_;
};

// One screen's frame loop over a 1 × 1 point screen at the origin, drawn into a 1 × 1 pixel
// target, with hand-set fences and the shared input, painter and surface logging their calls.
class ScreenFrameLoopTest : public GLTest {
protected:
  void SetUp() override {
    GLTest::SetUp();
    if (IsSkipped()) return;
    surface_.target.emplace(testing::makeTarget(1, 1));
    fences_ = std::make_shared<ManualFences::State>();
    renderer_ = GLSnowRenderer::create(
        testing::optionsWith(std::nullopt, std::make_unique<ManualFences>(fences_)));
    ASSERT_NE(renderer_, nullptr);
    makeLoop(SnowSettings{}, ScreenDescriptor(7, Rect{0, 0, 1, 1}, Rect{0, 0, 1, 1}, 1, true,
                                              std::nullopt, std::nullopt));
  }

  void makeLoop(const SnowSettings& settings, const ScreenDescriptor& screen) {
    loop_.emplace(settings, screen, CoordinateConverter(screen.frame.height), *renderer_, clock_);
    log_.scene = &loop_->simulation();
    loop_->setSharedInput(&input_);
    loop_->setOverScenePainter(&painter_);
  }

  std::shared_ptr<ManualFences::State> fences_;
  std::unique_ptr<GLSnowRenderer> renderer_;
  ManualClock clock_{100};
  CallLog log_;
  LoggingSurface surface_{log_};
  LoggingInput input_{log_};
  LoggingPainter painter_{log_};
  std::optional<ScreenFrameLoop> loop_;
};

TEST_F(ScreenFrameLoopTest, TakesTheInputStepsOnceDrawsPaintsOverTheSceneAndPresents) {
  clock_.advance(0.02);
  ASSERT_EQ(loop_->runFrame(surface_), FrameOutcome::drawn);
  EXPECT_EQ(log_.names(), (std::vector<std::string>{"pollPlayMode", "pointerSample", "beginFrame",
                                                    "finishScene", "paintOverScene", "present"}));
  // The input is taken before the scene steps, the target after: one step in between.
  const float before = log_.calls[1].sceneTime;
  EXPECT_EQ(log_.calls[0].sceneTime, before);
  EXPECT_NEAR(log_.calls[2].sceneTime - before, 1.0f / 60.0f, 1e-6f);
  for (std::size_t i = 3; i < log_.calls.size(); ++i)
    EXPECT_EQ(log_.calls[i].sceneTime, log_.calls[2].sceneTime) << log_.calls[i].name;
  EXPECT_EQ(fences_->submitted, (std::vector<int>{0}));
  EXPECT_EQ(surface_.target->presentCount(), 1);
}

TEST_F(ScreenFrameLoopTest, ARedrawDrawsTheLastRecordsAgainWithoutInputOrAStep) {
  clock_.advance(0.02);
  ASSERT_EQ(loop_->runFrame(surface_), FrameOutcome::drawn);
  const float stepped = loop_->simulation().clock().elapsedTime();
  const int particles = loop_->records().particleCount;
  log_.calls.clear();
  clock_.advance(0.02);
  ASSERT_EQ(loop_->redrawFrame(surface_), FrameOutcome::drawn);
  EXPECT_EQ(log_.names(),
            (std::vector<std::string>{"beginFrame", "finishScene", "paintOverScene", "present"}));
  EXPECT_EQ(loop_->simulation().clock().elapsedTime(), stepped);
  EXPECT_EQ(loop_->records().particleCount, particles);
  // A redraw takes a slot of its own, and waits for none.
  EXPECT_EQ(fences_->submitted, (std::vector<int>{0, 1}));
  fences_->inFlight[2] = true;
  log_.calls.clear();
  EXPECT_EQ(loop_->redrawFrame(surface_), FrameOutcome::skipped);
  EXPECT_TRUE(log_.calls.empty());
  EXPECT_TRUE(loop_->isNextSlotInFlight());
}

TEST_F(ScreenFrameLoopTest, SlotStillInFlightSkipsTheWholeFrame) {
  ASSERT_EQ(loop_->runFrame(surface_), FrameOutcome::drawn);
  const float timeAfterFirst = loop_->simulation().clock().elapsedTime();
  const RenderUniforms uniformsAfterFirst = loop_->records().uniforms;
  log_.calls.clear();
  fences_->inFlight[1] = true;
  clock_.advance(0.02);
  EXPECT_EQ(loop_->runFrame(surface_), FrameOutcome::skipped);
  // No input taken, nothing stepped or written, nothing drawn or presented.
  EXPECT_TRUE(log_.calls.empty());
  EXPECT_EQ(loop_->simulation().clock().elapsedTime(), timeAfterFirst);
  EXPECT_EQ(loop_->records().uniforms, uniformsAfterFirst);
  EXPECT_EQ(surface_.target->presentCount(), 1);
  EXPECT_EQ(fences_->submitted, (std::vector<int>{0}));

  // Once the GPU is done with the slot, the next frame steps with the whole gap.
  fences_->inFlight[1] = false;
  clock_.advance(0.01);
  EXPECT_EQ(loop_->runFrame(surface_), FrameOutcome::drawn);
  EXPECT_NEAR(loop_->lastInput().dt, 0.03f, 1e-5f);
  EXPECT_NEAR(loop_->simulation().clock().elapsedTime() - timeAfterFirst, 0.03f, 1e-5f);
  EXPECT_EQ(surface_.target->presentCount(), 2);
  EXPECT_EQ(fences_->submitted, (std::vector<int>{0, 1}));
}

TEST_F(ScreenFrameLoopTest, FirstFrameStepsOneSixtiethThenTheClock) {
  clock_.advance(5);  // the first frame ignores how long the loop waited
  ASSERT_EQ(loop_->runFrame(surface_), FrameOutcome::drawn);
  EXPECT_FLOAT_EQ(loop_->lastInput().dt, 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(loop_->simulation().clock().elapsedTime(), 1.0f / 60.0f);
  clock_.advance(0.025);
  ASSERT_EQ(loop_->runFrame(surface_), FrameOutcome::drawn);
  EXPECT_NEAR(loop_->lastInput().dt, 0.025f, 1e-5f);
}

TEST_F(ScreenFrameLoopTest, FramesRotateThroughTheSlotsAndPresentOncePerDrawnFrame) {
  for (int frame = 0; frame < 5; ++frame) {
    clock_.advance(1.0 / 60.0);
    ASSERT_EQ(loop_->runFrame(surface_), FrameOutcome::drawn);
  }
  EXPECT_EQ(fences_->submitted, (std::vector<int>{0, 1, 2, 0, 1}));
  EXPECT_EQ(surface_.target->presentCount(), 5);
}

struct PointerCase {
  const char* name;
  std::optional<Point> global;
  bool present;
  Float2 local;
};

TEST_F(ScreenFrameLoopTest, PointerCountsOnTheScreenFromItsMinimumEdgesOnly) {
  ASSERT_EQ(loop_->runFrame(surface_), FrameOutcome::drawn);  // past the first frame's step
  // The screen is the unit square at the origin (y up): local y = 1 − global y.
  const PointerCase cases[] = {
      {"left edge", Point{0, 0.5}, true, {0, 0.5f}},
      {"inside", Point{0.25, 0.75}, true, {0.25f, 0.25f}},
      {"right edge", Point{1, 0.5}, false, {0, 0}},
      {"top edge", Point{0.5, 1}, false, {0, 0}},
      {"left of the screen", Point{-0.1, 0.5}, false, {0, 0}},
      {"no sample", std::nullopt, false, {0, 0}},
  };
  for (const PointerCase& c : cases) {
    SCOPED_TRACE(c.name);
    input_.sample.reset();
    if (c.global) input_.sample = MouseWindTracker::Sample(*c.global, Vector{30, -40});
    clock_.advance(0.01);
    ASSERT_EQ(loop_->runFrame(surface_), FrameOutcome::drawn);
    const SnowFrameInput& input = loop_->lastInput();
    EXPECT_EQ(input.mousePresent, c.present);
    EXPECT_EQ(input.mouse, c.local);
    EXPECT_EQ(input.mouseVelocity, c.present ? (Float2{30, -40}) : Float2{});
    EXPECT_NEAR(input.dt, 0.01f, 1e-5f);
  }
  // Without the shared input the pointer is absent and the frame still steps.
  input_.sample = MouseWindTracker::Sample(Point{0.5, 0.5}, Vector{});
  loop_->setSharedInput(nullptr);
  log_.calls.clear();
  ASSERT_EQ(loop_->runFrame(surface_), FrameOutcome::drawn);
  EXPECT_FALSE(loop_->lastInput().mousePresent);
  EXPECT_EQ(log_.names(),
            (std::vector<std::string>{"beginFrame", "finishScene", "paintOverScene", "present"}));
}

TEST_F(ScreenFrameLoopTest, FrameWithoutTargetIsDroppedAfterTheStepAndFreesItsSlot) {
  surface_.hasTarget = false;
  EXPECT_EQ(loop_->runFrame(surface_), FrameOutcome::dropped);
  EXPECT_EQ(log_.names(),
            (std::vector<std::string>{"pollPlayMode", "pointerSample", "beginFrame"}));
  EXPECT_FLOAT_EQ(loop_->simulation().clock().elapsedTime(), 1.0f / 60.0f);
  EXPECT_TRUE(fences_->submitted.empty());
  EXPECT_EQ(surface_.target->presentCount(), 0);
  surface_.hasTarget = true;
  EXPECT_EQ(loop_->runFrame(surface_), FrameOutcome::drawn);
  EXPECT_EQ(fences_->submitted, (std::vector<int>{1}));
  EXPECT_EQ(surface_.target->presentCount(), 1);
}

TEST_F(ScreenFrameLoopTest, ViewOnePointWideDoesNotResizeTheScene) {
  const Size initial = loop_->simulation().screenSize();
  loop_->viewSizeChanged(1, 900);
  loop_->viewSizeChanged(900, 1);
  EXPECT_EQ(loop_->simulation().screenSize(), initial);
  loop_->viewSizeChanged(1440, 900);
  EXPECT_EQ(loop_->simulation().screenSize(), (Size{1440, 900}));
}

TEST_F(ScreenFrameLoopTest, UpdateScreenStoresItAndResizesTheScene) {
  ScreenDescriptor screen = loop_->screen();
  screen.frame = Rect{1440, 0, 1024, 768};
  loop_->updateScreen(screen, CoordinateConverter{1200});
  EXPECT_EQ(loop_->screen(), screen);
  EXPECT_EQ(loop_->converter(), CoordinateConverter{1200});
  EXPECT_EQ(loop_->simulation().screenSize(), (Size{1024, 768}));
  // The pointer is now looked for on the new frame.
  input_.sample = MouseWindTracker::Sample(Point{1440, 700}, Vector{});
  ASSERT_EQ(loop_->runFrame(surface_), FrameOutcome::drawn);
  EXPECT_TRUE(loop_->lastInput().mousePresent);
  EXPECT_EQ(loop_->lastInput().mouse, (Float2{0, 68}));
}

TEST_F(ScreenFrameLoopTest, PiledSnowIsWrittenOnlyWithAccumulationOnAndALedge) {
  SnowSettings settings;
  settings.density = 1;
  const ScreenDescriptor screen(3, Rect{0, 0, 160, 120}, Rect{0, 0, 160, 100}, 1, true,
                                std::nullopt, std::nullopt);
  for (const bool accumulation : {false, true}) {
    SCOPED_TRACE(accumulation);
    settings.accumulationEnabled = accumulation;
    makeLoop(settings, screen);
    ASSERT_EQ(loop_->runFrame(surface_), FrameOutcome::drawn);
    EXPECT_EQ(loop_->records().driftVertexCount, 0);  // no ledge yet
    loop_->simulation().commands().syncLedges(
        std::vector<LedgeGeometry>{{LedgeID::window(1), 10, 150, 90, {{10, 150}}}});
    for (int frame = 0; frame < 120; ++frame) {
      clock_.advance(1.0 / 60.0);
      (void)surface_.target->readPixel(0, 0);  // the slots are free again
      ASSERT_EQ(loop_->runFrame(surface_), FrameOutcome::drawn);
    }
    EXPECT_EQ(loop_->records().driftVertexCount > 0, accumulation);
    EXPECT_GT(loop_->records().particleCount, 0);
  }
}

TEST_F(ScreenFrameLoopTest, SpritesAreCollectedOnlyOfKindsWithImages) {
  const std::filesystem::path folder = testing::freshDirectory("loop_sprites");
  testing::writeSolidPng(folder / "snowcat.png", 2, 2, {255, 255, 255, 255});
  const ScreenDescriptor screen(3, Rect{0, 0, 320, 200}, Rect{0, 0, 320, 180}, 1, true,
                                std::nullopt, std::nullopt);
  for (const bool images : {false, true}) {
    SCOPED_TRACE(images);
    renderer_ = GLSnowRenderer::create(testing::optionsWith(
        images ? std::optional(folder) : std::nullopt, std::make_unique<ManualFences>(fences_)));
    ASSERT_NE(renderer_, nullptr);
    makeLoop(SnowSettings{}, screen);
    loop_->simulation().commands().summonSnowcat();
    ASSERT_TRUE(loop_->simulation().hasSprites());
    ASSERT_EQ(loop_->runFrame(surface_), FrameOutcome::drawn);
    const std::vector<SpriteDrawCommand>& commands = loop_->records().spriteCommands;
    EXPECT_EQ(commands.size(), images ? 1u : 0u);
    for (const SpriteDrawCommand& command : commands)
      EXPECT_EQ(command.kind, MistvaleSpriteKind::snowcat);
  }
  std::filesystem::remove_all(folder);
}

TEST_F(ScreenFrameLoopTest, SteadyFramesAllocateNothing) {
  SnowSettings settings;
  settings.density = 1;
  settings.frostVignetteEnabled = true;
  settings.lightsEnabled = true;
  settings.christmasTreeEnabled = true;
  const ScreenDescriptor screen(3, Rect{0, 0, 160, 120}, Rect{0, 0, 160, 100}, 1, true,
                                std::nullopt, std::nullopt);
  makeLoop(settings, screen);
  loop_->simulation().commands().syncLedges(
      std::vector<LedgeGeometry>{{LedgeID::window(1), 10, 150, 90, {{10, 150}}}});
  input_.sample = MouseWindTracker::Sample(Point{80, 60}, Vector{20, 5});
  const auto frames = [&](int count) {
    for (int frame = 0; frame < count; ++frame) {
      clock_.advance(1.0 / 60.0);
      // A frame whose target is missing takes the same road up to the draw.
      surface_.hasTarget = frame % 7 != 3;
      ASSERT_NE(loop_->runFrame(surface_), FrameOutcome::skipped);
    }
  };
  // The first frames let the driver build what it keeps and the scene's lists reach their
  // working sizes.
  frames(180);
  // The test's own logs grow outside the counted frames.
  log_.calls.reserve(log_.calls.size() + 6 * 120);
  fences_->submitted.reserve(fences_->submitted.size() + 120);
  const std::int64_t before = testing::allocationCount();
  frames(120);
  EXPECT_EQ(testing::allocationCount() - before, 0);
  EXPECT_GT(surface_.target->presentCount(), 100);

  // Drawing the last frame again, as a monitor does on the ticks its rate skips in a window it
  // shares with faster ones, allocates nothing either.
  log_.calls.reserve(log_.calls.size() + 4 * 60);
  fences_->submitted.reserve(fences_->submitted.size() + 60);
  const std::int64_t beforeRedraws = testing::allocationCount();
  for (int frame = 0; frame < 60; ++frame)
    ASSERT_EQ(loop_->redrawFrame(surface_), FrameOutcome::drawn);
  EXPECT_EQ(testing::allocationCount() - beforeRedraws, 0);
}

class SimulationRendererTest : public GLTest {};

TEST_F(SimulationRendererTest, FramesOfTheRealSceneDrawSnowAndPiles) {
  const ScreenDescriptor screen(3, Rect{0, 0, 160, 120}, Rect{0, 0, 160, 100}, 1, true,
                                std::nullopt, std::nullopt);
  SnowSettings settings;
  settings.density = 1;
  settings.frostVignetteEnabled = true;
  ManualClock clock(50);
  auto renderer = GLSnowRenderer::create(testing::optionsWith(std::nullopt));
  ASSERT_NE(renderer, nullptr);
  ScreenFrameLoop loop(settings, screen, CoordinateConverter(120), *renderer, clock);
  SnowSimulation* simulation = &loop.simulation();
  simulation->commands().syncLedges(
      std::vector<LedgeGeometry>{{LedgeID::window(1), 10, 150, 90, {{10, 150}}}});

  OffscreenFramebuffer target = testing::makeTarget(160, 120);
  for (int frame = 0; frame < 240; ++frame) {
    clock.advance(1.0 / 60.0);
    ASSERT_NE(loop.runFrame(target), ScreenFrameLoop::FrameOutcome::dropped);
    (void)target.readPixel(0, 0);  // lets the GPU finish, so no frame is skipped
  }
  EXPECT_GT(simulation->clock().elapsedTime(), 3.9f);
  int lit = 0;
  for (int y = 0; y < 120; y += 2) {
    for (int x = 0; x < 160; x += 2)
      lit += target.readPixel(x, y).w > 0.02f ? 1 : 0;
  }
  // Flakes, the frost in the corners and the pile on the ledge all leave marks.
  EXPECT_GT(lit, 20);
  EXPECT_GT(target.readPixel(1, 1).w, 0.1f);  // corner frost at the very corner
}

// The render uniforms the last draw left bound for the shaders.
RenderUniforms boundRenderUniforms() {
  constexpr GLuint kRenderUniformsBinding = 1;
  GLint buffer = 0;
  glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, kRenderUniformsBinding, &buffer);
  RenderUniforms uniforms;
  if (buffer == 0) return uniforms;
  glBindBuffer(GL_UNIFORM_BUFFER, static_cast<GLuint>(buffer));
  glGetBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(uniforms), &uniforms);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  return uniforms;
}

TEST_F(SimulationRendererTest, ShadersGetAPhaseThatStillMovesByAFrameAfterAWeek) {
  const ScreenDescriptor screen(3, Rect{0, 0, 64, 64}, Rect{0, 0, 64, 64}, 1, true, std::nullopt,
                                std::nullopt);
  ManualClock clock(50);
  auto renderer = GLSnowRenderer::create(testing::optionsWith(std::nullopt));
  ASSERT_NE(renderer, nullptr);
  ScreenFrameLoop loop(SnowSettings{}, screen, CoordinateConverter(64), *renderer, clock);
  SnowSimulation& simulation = loop.simulation();
  // A week of frames at 60 per second, as a week of uptime leaves the scene's clock.
  SceneClock& sceneClock = SnowSimulationTestAccess::clock(simulation);
  for (long i = 0; i < 7L * 24 * 3600 * 60; ++i)
    sceneClock.advance(1.0f / 60.0f);

  OffscreenFramebuffer target = testing::makeTarget(64, 64);
  std::vector<float> phases;
  for (int frame = 0; frame < 4; ++frame) {
    clock.advance(1.0 / 60.0);
    ASSERT_EQ(loop.runFrame(target), ScreenFrameLoop::FrameOutcome::drawn);
    (void)target.readPixel(0, 0);
    const RenderUniforms uniforms = boundRenderUniforms();
    EXPECT_EQ(uniforms.viewportSize, (Float2{64, 64}));
    EXPECT_GE(uniforms.time, 0.0f);
    EXPECT_LT(uniforms.time, static_cast<float>(SceneClock::kShaderPeriod));
    phases.push_back(uniforms.time);
  }
  // Unwrapped, a week's time in single precision moves in steps of 1/16 s, so most frames
  // would see the same value and the others a jump of four frames.
  for (std::size_t i = 1; i < phases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(
        SceneClock::wrap(static_cast<double>(phases[i]) - phases[i - 1], SceneClock::kShaderPeriod),
        1.0f / 60.0f, 1e-4f);
  }
}

}  // namespace
}  // namespace mistvale
