// Scripts one screen's real simulation through the commands of the overlay controller and a
// sequence of air gestures (a gust, a freeze, a blizzard, fireworks under the aurora, heart
// rain, an aimed and tossed snowball and the festive burst with Santa), draws a frame of each
// moment through the OpenGL renderer, headless, and keeps every frame as a PNG in
// test-artifacts (in the test's working folder, the build's tests/render) for a person to look
// at. The checks are loose: each effect shows where it should and nowhere it should not.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/image/cairo_surface.h"
#include "core/image/png_file_writer.h"
#include "core/render/gl_snow_renderer.h"
#include "core/render/offscreen_framebuffer.h"
#include "core/scene/snow_simulation.h"
#include "render/gl_test_support.h"

namespace mistvale {
namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 540;
constexpr std::uint32_t kDisplay = 3;
constexpr float kFrame = 1.0f / 60;

// The desktop under the overlay: a window whose top edge holds snow, and the Dock.
constexpr Rect kWindow{520, 150, 340, 220};
constexpr Rect kDock{200, 490, 560, 50};

// Night-blue desktop, a slate window and a grey Dock, painted under the overlay in the PNGs
// only, where the overlay's transparency would otherwise hide its pale shapes.
constexpr std::array<int, 3> kDesktop{16, 24, 46};
constexpr std::array<int, 3> kWindowColor{70, 78, 96};
constexpr std::array<int, 3> kDockColor{96, 100, 112};

struct Region {
  int left;
  int top;
  int right;
  int bottom;
};

// One drawn frame as premultiplied RGBA bytes, top row first.
class Frame {
public:
  static Frame read() {
    Frame frame;
    std::vector<std::array<std::uint8_t, 4>> bottomUp(static_cast<std::size_t>(kWidth * kHeight));
    // The renderer leaves the target it drew into bound for drawing; read from it.
    GLint drawn = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(drawn));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    frame.pixels_.resize(bottomUp.size());
    for (int y = 0; y < kHeight; ++y) {
      const auto from = bottomUp.begin() + static_cast<std::ptrdiff_t>((kHeight - 1 - y) * kWidth);
      std::copy_n(from, kWidth, frame.pixels_.begin() + static_cast<std::ptrdiff_t>(y * kWidth));
    }
    return frame;
  }

  [[nodiscard]] const std::array<std::uint8_t, 4>& at(int x, int y) const {
    return pixels_[static_cast<std::size_t>(y * kWidth + x)];
  }

  // Pixels of the region with visible coverage that pass `test` (RGBA bytes).
  template <typename Test>
  [[nodiscard]] int count(const Region& r, Test test) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const auto& p = at(x, y);
        if (p[3] > 24 && test(p)) ++n;
      }
    }
    return n;
  }
  [[nodiscard]] int covered(const Region& r) const {
    return count(r, [](const auto&) { return true; });
  }

  // Lays the frame over the painted desktop and writes it as a PNG.
  void writePng(const std::filesystem::path& path) const {
    Result<CairoSurface> image = CairoSurface::createImage(kWidth, kHeight);
    ASSERT_TRUE(image.has_value());
    std::span<std::uint8_t> out = image->mutablePixels();
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const auto& p = at(x, y);
        const std::array<int, 3>& under = desktopAt(x, y);
        const int rest = 255 - p[3];
        std::uint8_t* o = &out[static_cast<std::size_t>(y * image->stride() + 4 * x)];
        // Cairo keeps native-endian ARGB: blue, green, red, alpha in memory.
        for (int c = 0; c < 3; ++c) {
          o[2 - c] = static_cast<std::uint8_t>(std::min(
              255,
              p[static_cast<std::size_t>(c)] + under[static_cast<std::size_t>(c)] * rest / 255));
        }
        o[3] = 255;
      }
    }
    image->markDirty();
    const auto failed = writePngFile(*image, path);
    ASSERT_FALSE(failed.has_value()) << failed->description(path);
  }

private:
  static const std::array<int, 3>& desktopAt(int x, int y) {
    const auto inside = [x, y](const Rect& r) {
      return x >= r.minX() && x < r.maxX() && y >= r.minY() && y < r.maxY();
    };
    if (inside(kWindow)) return kWindowColor;
    if (inside(kDock)) return kDockColor;
    return kDesktop;
  }

  std::vector<std::array<std::uint8_t, 4>> pixels_;
};

// The pink of the hearts is bluer than it is green; the warm glow of the lights and of the
// flakes under them is not.
bool isPink(const std::array<std::uint8_t, 4>& p) {
  return p[0] > 1.15 * p[1] && p[2] > p[1] && p[0] > 90;
}

bool isAuroraGreen(const std::array<std::uint8_t, 4>& p) {
  return p[1] > p[0] + 30 && p[1] > 40;
}

class GestureSceneRender : public testing::GLTest {
protected:
  void SetUp() override {
    testing::GLTest::SetUp();
    if (IsSkipped()) return;
    SnowSettings settings;
    settings.santaAutoSurpriseEnabled = false;
    settings.frostVignetteEnabled = false;
    settings.cursorTrailEnabled = false;
    const ScreenDescriptor screen(kDisplay, Rect{0, 0, kWidth, kHeight},
                                  Rect{0, 0, kWidth, kHeight - 25}, 1, true, std::nullopt,
                                  std::nullopt);
    renderer_ = GLSnowRenderer::create(testing::optionsWith(std::nullopt));
    ASSERT_NE(renderer_, nullptr);
    loop_.emplace(settings, screen, CoordinateConverter(kHeight), *renderer_, clock_);
    Result<OffscreenFramebuffer> target = OffscreenFramebuffer::create(
        PixelSize{kWidth, kHeight}, OffscreenFramebuffer::Format::rgba8);
    ASSERT_TRUE(target.has_value());
    target_.emplace(std::move(*target));
    directory_ = std::filesystem::current_path() / "test-artifacts";
    std::filesystem::create_directories(directory_);
  }

  SnowSimulation& scene() { return loop_->simulation(); }

  // Lets the scene run for `seconds` without drawing, the pointer away.
  void run(float seconds) {
    for (float t = 0; t < seconds; t += kFrame)
      scene().step({.dt = kFrame});
  }

  // Draws the next frame, keeps it as gesture_scene_<name>.png and returns it.
  Frame drawAndKeep(const std::string& name) {
    clock_.advance(kFrame);
    EXPECT_EQ(loop_->runFrame(*target_), ScreenFrameLoop::FrameOutcome::drawn);
    Frame frame = Frame::read();
    const std::filesystem::path path = directory_ / ("gesture_scene_" + name + ".png");
    frame.writePng(path);
    RecordProperty(name, path.string());
    return frame;
  }

  ManualClock clock_{100};
  std::unique_ptr<GLSnowRenderer> renderer_;
  std::optional<ScreenFrameLoop> loop_;
  std::optional<OffscreenFramebuffer> target_;
  std::filesystem::path directory_;
};

TEST_F(GestureSceneRender, CommandsAndGesturesDrawTheirEffects) {
  // The controller's commands: the Dock, the ledges with the window's frame, a snowman.
  const DockLedge dock(kDisplay, DockPlacement::bottom, kDock.minX(), kDock.maxX(), kDock.minY(),
                       kDock);
  scene().commands().updateDockLedge(dock);
  const auto windowLeft = static_cast<float>(kWindow.minX());
  const auto windowRight = static_cast<float>(kWindow.maxX());
  const auto windowTop = static_cast<float>(kWindow.minY());
  const std::vector<LedgeGeometry> ledges{
      {LedgeID::window(9), windowLeft, windowRight, windowTop, {{windowLeft, windowRight}}},
      {LedgeID::dock(kDisplay),
       static_cast<float>(kDock.minX()),
       static_cast<float>(kDock.maxX()),
       static_cast<float>(kDock.minY()),
       {{static_cast<float>(kDock.minX()), static_cast<float>(kDock.maxX())}}}};
  const std::vector<Rect> windows{kWindow};
  scene().commands().updateLedges(ledges, {}, windows);
  scene().commands().spawnSnowman(120.0f);
  run(4);
  const Frame calm = drawAndKeep("01_calm");
  const Region sky{0, 0, kWidth, kHeight};
  EXPECT_GT(calm.covered(sky), 2000);
  const Region aurora{0, 60, kWidth, static_cast<int>(0.46f * kHeight) - 10};
  EXPECT_LT(calm.count(aurora, isAuroraGreen), 200);

  // A strong gust to the right.
  scene().gestures().handleGesture(WindGustGesture{1, 2});
  EXPECT_EQ(scene().timedEffects().gestureWindImpulseX(), 1280.0f);
  run(0.15f);
  drawAndKeep("02_gust");

  // A held fist freezes the snow under a cold glow in the middle of the screen.
  scene().gestures().handleGesture(FreezeChangedGesture{true});
  run(1.2f);
  const Frame frozen = drawAndKeep("03_frozen");
  const auto& glow = frozen.at(kWidth / 2, static_cast<int>(0.44f * kHeight));
  EXPECT_GT(glow[3], 150);
  EXPECT_GT(glow[2], 150);

  // Opening the fist releases a blizzard from the same spot.
  scene().gestures().handleGesture(BlizzardBurstGesture{1});
  EXPECT_FALSE(scene().timedEffects().isTimeFrozen());
  run(0.2f);
  const Frame blizzard = drawAndKeep("04_blizzard");
  const Region middle{kWidth / 2 - 200, 40, kWidth / 2 + 200, 440};
  EXPECT_GT(blizzard.covered(middle), calm.covered(middle));
  run(1.5f);

  // The peace sign: fireworks under the aurora ribbon.
  scene().gestures().handleGesture(PeaceFireworksAuroraGesture{});
  run(0.85f);
  const Frame fireworks = drawAndKeep("05_fireworks_aurora");
  EXPECT_GT(fireworks.count(aurora, isAuroraGreen), 2000);
  run(3);

  // Two hands make a heart: hearts rain from the top of the screen.
  scene().gestures().handleGesture(HeartSnowRainGesture{});
  run(1.2f);
  const Frame hearts = drawAndKeep("06_heart_rain");
  const Region top{0, 0, kWidth, static_cast<int>(0.5f * kHeight)};
  EXPECT_GT(hearts.count(top, isPink), 4 * calm.count(top, isPink) + 200);
  run(3.5f);

  // A pinch aims a snowball at the left of the screen; opening it tosses the ball up-right.
  scene().gestures().handleGesture(SnowballAimGesture{{0.25f, 0.4f}, 1});
  run(0.1f);
  const Frame aim = drawAndKeep("07_aim");
  // The ball at full charge is 16 points across at its smallest pulse; its core is white.
  const Region aimed{240 - 6, 324 - 6, 240 + 6, 324 + 6};
  EXPECT_GT(aim.count(aimed, [](const auto& p) { return p[0] > 170 && p[2] > 170; }),
            12 * 12 * 8 / 10);
  scene().gestures().handleGesture(SnowballTossGesture{{0.25f, 0.4f}, {0.6f, 0.5f}});
  run(0.25f);
  ASSERT_EQ(scene().particles().aliveSnowballCount(), 1);
  const Snowball ball = *std::ranges::find_if(scene().particles().snowballs(), &Snowball::alive);
  const Frame toss = drawAndKeep("08_toss");
  const auto& ballCentre = toss.at(static_cast<int>(ball.x), static_cast<int>(ball.y));
  EXPECT_GT(ballCentre[3], 200);
  run(1);

  // The festive burst brings Santa; the picture is taken once his sleigh, drawn 84 points
  // behind the flight's position, is well inside the screen.
  scene().gestures().handleGesture(EasterEggBurstGesture{});
  const auto sleighX = [this] {
    const ActiveSantaFlight& flight = *scene().santaSleigh().activeFlight();
    return flight.x - 84 * flight.direction;
  };
  run(0.5f);
  for (int i = 0; i < 120 && scene().santaSleigh().hasActiveFlight() &&
                  !(sleighX() > 200 && sleighX() < kWidth - 200);
       ++i)
    run(0.1f);
  ASSERT_TRUE(scene().santaSleigh().hasActiveFlight());
  const auto x = static_cast<int>(sleighX());
  const auto y = static_cast<int>(scene().santaSleigh().activeFlight()->y);
  const Frame egg = drawAndKeep("09_easter_egg");
  EXPECT_GT(egg.covered({x - 45, std::max(y - 40, 0), x + 45, std::min(y + 40, kHeight)}), 200);
}

}  // namespace
}  // namespace mistvale
