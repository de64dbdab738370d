/*
 * Draws small hand-written scenes through the snow renderer and reads single pixels back to check
 * pass order, slot rotation, clearing, sprite fallback and program sharing. A rig holds a scripted
 * scene, its records and a renderer; its draw() steps the scene, writes the records, begins the
 * target, draws and presents. The helpers below place one-unit shapes so that, with the scene as
 * large as the target, a shape at (x, y) lands on pixel (x, y). Tests that need an origin or a
 * clear mode call step(), write() and drawFrame() themselves, in that same order.
 */
#include "core/render/gl_snow_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render/gl_test_support.h"
#include "support/log_capture.h"

namespace mistvale {
namespace {

using testing::GLTest;
using testing::makeRig;
using testing::makeTarget;
using testing::ManualFences;
using testing::optionsWith;
using testing::ScriptedScene;
using FrameOutcome = ScreenFrameLoop::FrameOutcome;

// Targets made by makeTarget() hold 32-bit floats, so this can be far tighter than one 8-bit
// colour step of about 0.004.
constexpr float kTolerance = 1e-4f;

OverlayVertex overlayVertex(Float2 position, Float4 color) {
  return {position, {0, 0}, color, overlayParams(OverlayStyle::crisp)};
}

// Two triangles covering the whole point square at (x, y).
std::vector<OverlayVertex> overlaySquare(float x, float y, Float4 color) {
  // Both triangles share the diagonal from (x + 1, y) to (x, y + 1), which runs through the pixel
  // centre. OpenGL gives a sample on a shared edge to just one of them, so a translucent colour is
  // blended once, not twice.
  return {overlayVertex({x, y}, color),         overlayVertex({x + 1, y}, color),
          overlayVertex({x, y + 1}, color),     overlayVertex({x + 1, y}, color),
          overlayVertex({x + 1, y + 1}, color), overlayVertex({x, y + 1}, color)};
}

std::vector<DriftVertex> driftSquare(float x, float y, Float4 color) {
  // uv (1, 0.5): full edge, between the feathers; the underside and crest tints stay mild.
  const auto v = [&](float px, float py) { return DriftVertex{{px, py}, {1, 0.5f}, color}; };
  // The six vertices carry the same uv and colour, so interpolation leaves both constant over the
  // square and the pixel does not depend on where it is sampled.
  return {v(x, y), v(x + 1, y), v(x, y + 1), v(x + 1, y), v(x + 1, y + 1), v(x, y + 1)};
}

ParticleInstance particleOver(float x, float y, Float4 color) {
  // A mid-layer flake with a sharp core covering its pixel centre.
  return {{x + 0.5f, y + 0.5f}, {0.6f, 0}, color, {particle_kind::kFlake, 1, 0.9f, 0}};
}

SpriteDrawCommand spriteOver(float x, float y, MistvaleSpriteKind kind) {
  // Only kind, pivot and size are set; the rest of the command keeps its defaults.
  SpriteDrawCommand command;
  command.kind = kind;
  command.pivot = {x, y};
  command.size = {1, 1};
  return command;
}

// GLTest::SetUp() makes a new context for each test and skips the test where there is no device,
// so no GL object carries over from one test to the next.
class RendererTest : public GLTest {};

TEST_F(RendererTest, ShaderSyntaxErrorYieldsNoRendererAndOneLogLine) {
  // The capture has to be in place before makeRig(), because the renderer logs while it is being
  // created.
  testing::LogCapture log;
  GLSnowRendererOptions options = optionsWith(std::nullopt);
  options.shaderSource = "this is not a shader";
  EXPECT_EQ(makeRig(std::move(options))->renderer, nullptr);
  EXPECT_EQ(log.count(), 1u);
  // rfind() with position 0 can only match at the start, so this is a prefix test. What follows
  // the prefix comes from the driver and is not compared.
  EXPECT_EQ(log.text().rfind("Mistvale OpenGL shader compilation failed: ", 0), 0u) << log.text();
}

TEST_F(RendererTest, StagesThatDoNotMatchYieldNoRendererAndOneLogLine) {
  // The particle fragment stage reads `meta` smoothly interpolated while the vertex stage
  // writes it flat: each stage compiles, the program does not link.
  std::string source(SnowShaders::source);
  const std::string fragmentBlock = "  flat vec4 meta;\n  flat float phase;\n} fin;";
  const std::size_t at = source.find(fragmentBlock);
  // The search text has to match the shader source character for character. If that source is
  // edited, the test stops here instead of calling replace() with npos, which would throw.
  ASSERT_NE(at, std::string::npos);
  source.replace(at, fragmentBlock.size(), "  vec4 meta;\n  flat float phase;\n} fin;");
  testing::LogCapture log;
  GLSnowRendererOptions options = optionsWith(std::nullopt);
  options.shaderSource = source;
  EXPECT_EQ(makeRig(std::move(options))->renderer, nullptr);
  EXPECT_EQ(log.count(), 1u);
  EXPECT_EQ(log.text().rfind("Mistvale OpenGL pipeline creation failed: ", 0), 0u) << log.text();
}

TEST_F(RendererTest, PassesAreDrawnDriftOverlaySpritesParticlesInThatOrder) {
  const std::filesystem::path folder = testing::freshDirectory("pass_order");
  testing::writeSolidPng(folder / "snowman.png", 2, 2, {255, 0, 0, 255});  // opaque blue
  auto rig = makeRig(optionsWith(folder));
  ASSERT_NE(rig->renderer, nullptr);
  ScriptedScene& scene = *rig->scene;
  scene.size = {4, 1};
  // Pixel 0: drift alone. Pixel 1: overlay over drift. Pixel 2: sprite over overlay.
  // Pixel 3: particle over sprite.
  const Float4 red{1, 0, 0, 1};
  const Float4 green{0, 1, 0, 1};
  const Float4 white{1, 1, 1, 1};
  // Each pass covers one pixel fewer than the one below it: drift 0 to 3, overlay 1 to 3, sprites
  // 2 and 3, the particle 3. The shapes on top are opaque where they are sampled, so a swapped
  // order shows: an overlay drawn after the sprites would turn pixel 2 green.
  for (float x : {0.0f, 1.0f, 2.0f, 3.0f}) {
    for (const DriftVertex& v : driftSquare(x, 0, red))
      scene.drift.push_back(v);
  }
  for (float x : {1.0f, 2.0f, 3.0f}) {
    for (const OverlayVertex& v : overlaySquare(x, 0, green))
      scene.overlay.push_back(v);
  }
  scene.sprites = {spriteOver(2, 0, MistvaleSpriteKind::snowman),
                   spriteOver(3, 0, MistvaleSpriteKind::snowman)};
  scene.particles = {particleOver(3, 0, white)};
  OffscreenFramebuffer target = makeTarget(4, 1);
  ASSERT_EQ(rig->draw(target), FrameOutcome::drawn);

  const Float4 drift = target.readPixel(0, 0);
  // Drift shading tints the vertex colour, so red is only bounded from below. Green at exactly 0
  // shows that the overlay did not reach this pixel.
  EXPECT_GT(drift.x, 0.5f);
  EXPECT_EQ(drift.y, 0.0f);
  EXPECT_NEAR(drift.w, 1.0f, kTolerance);
  const Float4 overlay = target.readPixel(1, 0);
  EXPECT_NEAR(overlay.y, 1.0f, kTolerance);
  EXPECT_NEAR(overlay.x, 0.0f, kTolerance);
  const Float4 sprite = target.readPixel(2, 0);
  // The PNG bytes are in BGRA order while Float4 reads back as RGBA, so the first byte, 255,
  // arrives in z.
  EXPECT_NEAR(sprite.z, 1.0f, kTolerance);
  EXPECT_NEAR(sprite.y, 0.0f, kTolerance);
  const Float4 particle = target.readPixel(3, 0);
  // The sprite underneath is pure blue, so red and green can only come from the white flake. Blue
  // would be 1 either way and proves nothing.
  EXPECT_NEAR(particle.x, 1.0f, kTolerance);
  EXPECT_NEAR(particle.y, 1.0f, kTolerance);
  EXPECT_NEAR(particle.w, 1.0f, kTolerance);
  std::filesystem::remove_all(folder);
}

TEST_F(RendererTest, FramesRotateThroughTheThreeSlots) {
  // The renderer takes ownership of the fences, so the test keeps their state through a shared
  // pointer to set it and read it later.
  auto state = std::make_shared<ManualFences::State>();
  auto rig = makeRig(optionsWith(std::nullopt, std::make_unique<ManualFences>(state)));
  ASSERT_NE(rig->renderer, nullptr);
  rig->scene->size = {5, 1};
  OffscreenFramebuffer target = makeTarget(5, 1);
  for (int frame = 0; frame < 5; ++frame) {
    SCOPED_TRACE(frame);
    // Each frame writes its records into another slot; what is drawn is this frame's.
    rig->scene->particles = {particleOver(static_cast<float>(frame), 0, {1, 1, 1, 1})};
    ASSERT_EQ(rig->draw(target), FrameOutcome::drawn);
    for (int x = 0; x < 5; ++x) {
      // Frame 3 goes back to slot 0, which held frame 0's flake. If stale records were drawn,
      // pixel 0 would light up instead of pixel 3.
      EXPECT_EQ(target.readPixel(x, 0).w > 0.5f, x == frame) << "pixel " << x;
    }
  }
  // Slots follow the frame number modulo 3, so frames 3 and 4 reuse slots 0 and 1.
  EXPECT_EQ(state->submitted, (std::vector<int>{0, 1, 2, 0, 1}));
}

TEST_F(RendererTest, NextSlotIsInFlightWhileItsFenceHoldsAndDroppedSlotsStayFree) {
  auto state = std::make_shared<ManualFences::State>();
  auto rig = makeRig(optionsWith(std::nullopt, std::make_unique<ManualFences>(state)));
  ASSERT_NE(rig->renderer, nullptr);
  rig->scene->particles = {particleOver(0, 0, {1, 1, 1, 1})};
  OffscreenFramebuffer target = makeTarget(1, 1);
  // This frame takes slot 0, which makes slot 1 the next one.
  ASSERT_EQ(rig->draw(target), FrameOutcome::drawn);
  // Slot 1 is next: only its own fence counts.
  state->inFlight = {true, false, true};
  EXPECT_FALSE(rig->renderer->isNextSlotInFlight());
  state->inFlight = {false, true, false};
  EXPECT_TRUE(rig->renderer->isNextSlotInFlight());
  state->inFlight = {};
  // A dropped frame passes its slot over without fencing it.
  rig->renderer->dropFrame();
  // The drop has moved the renderer on to slot 2, so holding slot 1 must no longer matter.
  state->inFlight[1] = true;
  EXPECT_FALSE(rig->renderer->isNextSlotInFlight());
  ASSERT_EQ(rig->draw(target), FrameOutcome::drawn);
  // Slot 1 is absent: a fence is only told about a slot whose frame was really drawn.
  EXPECT_EQ(state->submitted, (std::vector<int>{0, 2}));
  EXPECT_GT(target.readPixel(0, 0).w, 0.5f);
}

TEST_F(RendererTest, GlFencesLetEveryFrameThroughOnceTheGpuIsDone) {
  // No fences are passed in, so the renderer works with its own.
  auto rig = makeRig();
  ASSERT_NE(rig->renderer, nullptr);
  OffscreenFramebuffer target = makeTarget(1, 1);
  // Six frames go round the three slots twice, so each slot is reused once.
  for (int frame = 0; frame < 6; ++frame) {
    // Reading a pixel waits for the GPU, so the slot of the next frame is free again.
    ASSERT_EQ(rig->draw(target), FrameOutcome::drawn);
    (void)target.readPixel(0, 0);
  }
  // draw() returns before stepping the scene when the next slot is still in flight, so six steps
  // mean that no frame was skipped.
  EXPECT_EQ(rig->scene->stepCount, 6);
}

TEST_F(RendererTest, TwoHundredSpriteCommandsDrawTheFirstHundredSeventy) {
  const std::filesystem::path folder = testing::freshDirectory("many_sprites");
  testing::writeSolidPng(folder / "gift_box.png", 1, 1, {255, 255, 255, 255});
  auto rig = makeRig(optionsWith(folder));
  ASSERT_NE(rig->renderer, nullptr);
  rig->scene->size = {20, 10};
  for (int i = 0; i < 200; ++i) {
    // One sprite per pixel, row by row: sprite 169 is at (9, 8) and is the last one drawn, and
    // sprite 170 at (10, 8) must stay dark.
    rig->scene->sprites.push_back(spriteOver(static_cast<float>(i % 20), static_cast<float>(i / 20),
                                             MistvaleSpriteKind::giftBox));
  }
  OffscreenFramebuffer target = makeTarget(20, 10);
  ASSERT_EQ(rig->draw(target), FrameOutcome::drawn);
  int lit = 0;
  for (int i = 0; i < 200; ++i) {
    const bool isLit = target.readPixel(i % 20, i / 20).w > 0.5f;
    lit += isLit ? 1 : 0;
    EXPECT_EQ(isLit, i < GLSnowRenderer::kMaxSprites) << "sprite " << i;
  }
  // The loop above follows kMaxSprites whatever its value is; this line pins the limit itself to
  // 170.
  EXPECT_EQ(lit, 170);
  std::filesystem::remove_all(folder);
}

TEST_F(RendererTest, WithoutSpriteImagesNoSpriteCommandsAreCollected) {
  auto rig = makeRig();
  ASSERT_NE(rig->renderer, nullptr);
  // With no sprite directory the set of kinds is empty, and the scene's write() then skips its
  // sprite branch. That is why collectCount stays 0 below although a command is waiting.
  EXPECT_TRUE(rig->renderer->availableSpriteKinds().empty());
  rig->scene->sprites = {spriteOver(0, 0, MistvaleSpriteKind::snowman)};
  OffscreenFramebuffer target = makeTarget(1, 1);
  ASSERT_EQ(rig->draw(target), FrameOutcome::drawn);
  EXPECT_EQ(rig->scene->collectCount, 0);
  EXPECT_EQ(target.readPixel(0, 0).w, 0.0f);
}

TEST_F(RendererTest, FrameWithNothingToDrawIsStillClearedAndPresented) {
  auto rig = makeRig();
  ASSERT_NE(rig->renderer, nullptr);
  OffscreenFramebuffer target = makeTarget(2, 2);
  // Leave something behind that the frame has to clear.
  (void)target.beginFrame();
  // Every channel is non-zero, so reading back all zeros shows that each of them was cleared.
  glClearColor(1, 0.5f, 0.25f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_EQ(rig->draw(target), FrameOutcome::drawn);
  // Only draw() presents. The beginFrame() above, called by the test itself, adds nothing to the
  // count.
  EXPECT_EQ(target.presentCount(), 1);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x)
      EXPECT_EQ(target.readPixel(x, y), (Float4{0, 0, 0, 0}));
  }
}

TEST_F(RendererTest, DriftIsDrawnOnlyWithAccumulationOn) {
  auto rig = makeRig();
  ASSERT_NE(rig->renderer, nullptr);
  rig->scene->drift = driftSquare(0, 0, {1, 1, 1, 1});
  // The drift vertices stay in the scene for both frames, so this flag is the only thing that
  // differs between them.
  rig->scene->accumulation = false;
  OffscreenFramebuffer target = makeTarget(1, 1);
  ASSERT_EQ(rig->draw(target), FrameOutcome::drawn);
  EXPECT_EQ(target.readPixel(0, 0).w, 0.0f);
  rig->scene->accumulation = true;
  ASSERT_EQ(rig->draw(target), FrameOutcome::drawn);
  EXPECT_GT(target.readPixel(0, 0).w, 0.5f);
}

// A frame drawn into part of a larger framebuffer, as each monitor's is into its part of the
// window its X screen shares: the clear, the piled snow and a flake whose point reaches past the
// frame's edge stay inside the frame's rectangle, and the rest keeps what was there.
TEST_F(RendererTest, AFrameDrawnAtAnOriginTouchesNothingOutsideItsRectangle) {
  auto rig = makeRig();
  ASSERT_NE(rig->renderer, nullptr);
  rig->scene->size = {2, 2};
  rig->scene->drift = driftSquare(1, 0, {1, 1, 1, 1});
  // A large flake just inside the frame's left edge: its point would reach the pixel left of
  // the frame.
  rig->scene->particles = {
      {{0.2f, 1.0f}, {2.4f, 0}, {1, 1, 1, 1}, {particle_kind::kFlake, 1, 0.9f, 0}}};
  OffscreenFramebuffer target = makeTarget(4, 2);
  // What another monitor's frame left in the framebuffer.
  (void)target.beginFrame();
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);

  // draw() would begin the target itself and pass no origin, so its steps are written out here.
  // The target stays begun from the clear above.
  rig->scene->step(1.0f / 60.0f);
  rig->scene->write(rig->records, rig->renderer->availableSpriteKinds());
  // The frame is 2 by 2 pixels at origin (2, 0), so it fills columns 2 and 3 of the target. The
  // drift at scene x = 1 lands in column 3.
  rig->renderer->drawFrame(rig->records, {2, 2}, {2, 0});
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      SCOPED_TRACE(::testing::Message() << x << ", " << y);
      // Exact comparison works because these pixels must keep the very values that the clear
      // wrote.
      EXPECT_EQ(target.readPixel(x, y), (Float4{1, 0, 0, 1}));
    }
  }
  // Inside: the piled snow at the frame's top right, and no red left anywhere.
  EXPECT_GT(target.readPixel(3, 0).w, 0.5f);
  for (int y = 0; y < 2; ++y) {
    for (int x = 2; x < 4; ++x) {
      SCOPED_TRACE(::testing::Message() << x << ", " << y);
      const Float4 pixel = target.readPixel(x, y);
      // Pixels in the frame may be transparent or carry snow, but the opaque red from before must
      // be gone, which shows that the clear covered the whole rectangle.
      EXPECT_FALSE(pixel.x == 1 && pixel.y == 0 && pixel.z == 0 && pixel.w == 1);
    }
  }
}

// A window shared by several monitors is cleared whole before they draw: a frame told that its
// target is clear already draws over what is there, and one that clears makes its rectangle
// transparent where nothing is drawn.
TEST_F(RendererTest, AFrameOverAClearedTargetDrawsWithoutClearingIt) {
  struct Case {
    const char* name;
    GLSnowRenderer::TargetClear clear;
    // Expected colour of pixel 0, where the scene draws nothing: transparent if the renderer
    // clears, the earlier blue if it does not.
    Float4 untouched;
  };
  const Case cases[] = {
      {"cleared by the renderer", GLSnowRenderer::TargetClear::byRenderer, {0, 0, 0, 0}},
      {"cleared by its owner", GLSnowRenderer::TargetClear::alreadyClear, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rig = makeRig();
    ASSERT_NE(rig->renderer, nullptr);
    rig->scene->size = {2, 1};
    rig->scene->drift = driftSquare(1, 0, {1, 1, 1, 1});
    OffscreenFramebuffer target = makeTarget(2, 1);
    (void)target.beginFrame();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    rig->scene->step(1.0f / 60.0f);
    rig->scene->write(rig->records, rig->renderer->availableSpriteKinds());
    rig->renderer->drawFrame(rig->records, {2, 1}, {0, 0}, c.clear);
    EXPECT_EQ(target.readPixel(0, 0), c.untouched);
    // Snow must show up in both modes, so leaving out the clear does not leave out the drawing.
    EXPECT_GT(target.readPixel(1, 0).w, 0.5f);
  }
}

// A surface that has no framebuffer to give this frame.
class AbsentSurface final : public SnowDrawingSurface {
public:
  // An empty size makes the rig's draw() call dropFrame() and return before drawFrame() and
  // present().
  std::optional<PixelSize> beginFrame() override { return std::nullopt; }
  void present() override { ++presents; }
  int presents = 0;
};

TEST_F(RendererTest, FrameWithoutSurfaceIsDroppedAfterTheStepAndFreesItsSlot) {
  auto state = std::make_shared<ManualFences::State>();
  auto rig = makeRig(optionsWith(std::nullopt, std::make_unique<ManualFences>(state)));
  ASSERT_NE(rig->renderer, nullptr);
  AbsentSurface absent;
  EXPECT_EQ(rig->draw(absent), FrameOutcome::dropped);
  // The scene steps before the surface is asked for a frame, so its time moves on even when
  // nothing can be shown.
  EXPECT_EQ(rig->scene->stepCount, 1);
  EXPECT_EQ(absent.presents, 0);
  EXPECT_TRUE(state->submitted.empty());
  OffscreenFramebuffer target = makeTarget(1, 1);
  EXPECT_EQ(rig->draw(target), FrameOutcome::drawn);
  // The dropped frame used up slot 0 without fencing it, so the first frame submitted is in slot
  // 1.
  EXPECT_EQ(state->submitted, (std::vector<int>{1}));
}

TEST_F(RendererTest, UndecodableSpriteFallsBackToItsVectorShapeFromTheNextFrame) {
  const std::filesystem::path folder = testing::freshDirectory("corrupt_sprite");
  {
    // The inner scope closes the stream, so the bytes are on disk before the renderer looks at the
    // folder.
    std::ofstream corrupt(folder / "gift_box.png", std::ios::binary);
    corrupt << "\x89PNG\r\n\x1a\n but nothing after the signature";
  }
  testing::writeSolidPng(folder / "snowman.png", 1, 1, {255, 255, 255, 255});
  testing::LogCapture log;
  auto rig = makeRig(optionsWith(folder));
  ASSERT_NE(rig->renderer, nullptr);
  rig->scene->size = {2, 1};
  rig->scene->sprites = {spriteOver(0, 0, MistvaleSpriteKind::giftBox),
                         spriteOver(1, 0, MistvaleSpriteKind::snowman)};
  OffscreenFramebuffer target = makeTarget(2, 1);

  ASSERT_EQ(rig->draw(target), FrameOutcome::drawn);
  // The gift box still counts as available when the first frame's records are written. Its command
  // is therefore passed on, but nothing appears at its pixel, while the intact snowman next to it
  // is drawn.
  EXPECT_TRUE(rig->scene->spriteKinds.contains(MistvaleSpriteKind::giftBox));
  EXPECT_EQ(target.readPixel(0, 0).w, 0.0f);
  EXPECT_GT(target.readPixel(1, 0).w, 0.5f);
  EXPECT_NE(log.text().find("gift_box.png"), std::string::npos) << log.text();

  // ScriptedScene does not build vector shapes from the missing kinds, so the test supplies the
  // square itself and checks separately that the kind was withdrawn.
  rig->scene->overlay = overlaySquare(0, 0, {1, 1, 1, 1});  // the scene's vector gift box
  ASSERT_EQ(rig->draw(target), FrameOutcome::drawn);
  EXPECT_FALSE(rig->scene->overlayKinds.contains(MistvaleSpriteKind::giftBox));
  EXPECT_FALSE(rig->scene->spriteKinds.contains(MistvaleSpriteKind::giftBox));
  EXPECT_TRUE(rig->scene->spriteKinds.contains(MistvaleSpriteKind::snowman));
  // write() filters out the gift box command now, so this pixel can only be lit by the overlay.
  EXPECT_GT(target.readPixel(0, 0).w, 0.5f);
  std::filesystem::remove_all(folder);
}

// A scene that draws with every kind of program a frame uses: piled snow, an overlay style's
// own program, and runs of flakes and sparkles long enough for their looks' own programs.
void fillSharedProgramScene(ScriptedScene& scene) {
  constexpr int kWidth = 16;
  constexpr int kHeight = 8;
  scene.size = {kWidth, kHeight};
  // The drift sits in row 7. Flakes and sparkles are placed modulo kHeight - 1, so their centres
  // stay in rows 0 to 6 and leave this pixel to the drift.
  for (const DriftVertex& v : driftSquare(0, 7, {0.9f, 0.9f, 1, 1}))
    scene.drift.push_back(v);
  for (const OverlayVertex& v : overlaySquare(15, 0, {0, 0.5f, 0, 0.5f}))
    scene.overlay.push_back(v);
  // 80 flakes fill rows 0 to 4 once, the last one at (15, 4). They are added before any sparkle,
  // so each kind forms one unbroken run.
  for (int i = 0; i < 80; ++i) {
    const float x = static_cast<float>(i % kWidth);
    const float y = static_cast<float>((i / kWidth) % (kHeight - 1));
    scene.particles.push_back(particleOver(x, y, {0.8f, 0.8f, 0.8f, 0.8f}));
  }
  // Column and row advance by 3 modulo 16 and 1 modulo 7, a pattern that repeats only after 112
  // steps, so the 70 sparkles sit on different pixels. Sparkle 10, for example, is at (14, 3).
  for (int i = 0; i < 70; ++i) {
    ParticleInstance sparkle = particleOver(static_cast<float>((3 * i) % kWidth),
                                            static_cast<float>(i % (kHeight - 1)), {1, 1, 1, 1});
    sparkle.meta = {particle_kind::kSparkle, 0, 0, 0};
    scene.particles.push_back(sparkle);
  }
}

std::vector<Float4> drawSharedProgramScene(testing::RendererRig& rig) {
  // This appends to the scene's vectors, so the scene has to be empty before each call.
  fillSharedProgramScene(*rig.scene);
  OffscreenFramebuffer target = makeTarget(16, 8);
  // A function that returns a value cannot use ASSERT_EQ, so a failed draw is recorded and the
  // pixels are read all the same.
  EXPECT_EQ(rig.draw(target), FrameOutcome::drawn);
  std::vector<Float4> pixels;
  // Pixels are stored row by row, so index i stands for (i % 16, i / 16); index 127 is (15, 7).
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x)
      pixels.push_back(target.readPixel(x, y));
  }
  return pixels;
}

void expectSamePixels(const std::vector<Float4>& actual, const std::vector<Float4>& expected) {
  // Stops here on a size mismatch, since the loop indexes both vectors by the length of the first.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE(i);
    // No tolerance: the same programs drawing the same records in one context are expected to give
    // identical values.
    EXPECT_EQ(actual[i].x, expected[i].x);
    EXPECT_EQ(actual[i].y, expected[i].y);
    EXPECT_EQ(actual[i].z, expected[i].z);
    EXPECT_EQ(actual[i].w, expected[i].w);
  }
}

TEST_F(RendererTest, RenderersOfOneContextDrawWithOneSetOfProgramsThatOutlivesTheFirst) {
  auto first = makeRig();
  ASSERT_NE(first->renderer, nullptr);
  const std::vector<Float4> ownPrograms = drawSharedProgramScene(*first);
  // Guards the reference image: two blank frames would also compare equal.
  ASSERT_TRUE(std::any_of(ownPrograms.begin(), ownPrograms.end(),
                          [](const Float4& pixel) { return pixel.w > 0; }));

  // Read after the first renderer has drawn, so links made for its own frame are not counted
  // against the second.
  const int linksBefore = glProgramLinkCount();
  GLSnowRendererOptions options = optionsWith(std::nullopt);
  options.programs = first->renderer->programs();
  auto second = makeRig(std::move(options));
  ASSERT_NE(second->renderer, nullptr);
  // Compares the handles, so the second renderer must hold the very same set and not an equal
  // copy.
  EXPECT_EQ(second->renderer->programs(), first->renderer->programs());
  EXPECT_EQ(glProgramLinkCount(), linksBefore);
  expectSamePixels(drawSharedProgramScene(*second), ownPrograms);
  EXPECT_EQ(second->renderer->lastFrameUnpreparedDraws(), 0);

  // The programs stay while any renderer draws with them.
  first.reset();
  // A new scene is needed because filling the old one again would append a second copy of its
  // shapes. The renderer stays the same and now draws with programs whose first user is gone.
  second->scene = std::make_unique<ScriptedScene>();
  expectSamePixels(drawSharedProgramScene(*second), ownPrograms);
}

TEST_F(RendererTest, ProgramsMadeFromOtherOptionsAreNotShared) {
  auto first = makeRig();
  ASSERT_NE(first->renderer, nullptr);
  // Only a comment is added, so the shaders do the same work; a difference in the text alone must
  // be enough to prevent sharing.
  const std::string otherSource = std::string(SnowShaders::source) + "\n// another text\n";
  struct Case {
    const char* name;
    bool programPerLook;
    bool particlesAsPoints;
    std::string_view shaderSource;
  };
  // Each case departs in a single value from one program per look, particles as points and the
  // standard source, so a failure names the option that was not compared.
  const Case cases[] = {
      {"one program for every look", false, true, SnowShaders::source},
      {"particles as quads", true, false, SnowShaders::source},
      {"another shader text", true, true, otherSource},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GLSnowRendererOptions options = optionsWith(std::nullopt);
    options.programPerLook = c.programPerLook;
    options.particlesAsPoints = c.particlesAsPoints;
    options.shaderSource = c.shaderSource;
    // The first renderer's programs are offered although they do not fit. Creation must still
    // succeed, with a newly linked set in their place.
    options.programs = first->renderer->programs();
    const int linksBefore = glProgramLinkCount();
    auto other = makeRig(std::move(options));
    ASSERT_NE(other->renderer, nullptr);
    EXPECT_NE(other->renderer->programs(), first->renderer->programs());
    EXPECT_GT(glProgramLinkCount(), linksBefore);
    // Being different from the first set is not enough: the new programs must also record the
    // options of this case.
    EXPECT_TRUE(other->renderer->programs()->isMadeFrom(
        {c.shaderSource, c.programPerLook, c.particlesAsPoints}));
  }
}

}  // namespace
}  // namespace mistvale
