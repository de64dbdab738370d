#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/image/cairo_surface.h"
#include "core/image/png_file_writer.h"
#include "core/render/gl_snow_renderer.h"
#include "core/render/offscreen_framebuffer.h"
#include "core/render/screen_frame_loop.h"
#include "core/render/snow_frame_records.h"
#include "support/runtime/headless_gl_context.h"

namespace mistvale::testing {

// Gives every test its own headless OpenGL context, or skips the test, with the reason,
// where no EGL device can be made (no Mesa, no surfaceless platform).
class GLTest : public ::testing::Test {
protected:
  void SetUp() override {
    Result<HeadlessGLContext> context = HeadlessGLContext::create();
    if (!context) GTEST_SKIP() << "no OpenGL device: " << context.error().message;
    context_.emplace(std::move(*context));
  }

  std::optional<HeadlessGLContext> context_;
};

// The frame records a test sets, written into the renderer's records as a scene's writers
// would; it counts its calls and keeps scene time as the sum of the steps, as the
// simulation does. A test scene may write its own records instead.
class ScriptedScene {
public:
  virtual ~ScriptedScene() = default;

  void step(float dt) {
    ++stepCount;
    time += dt;
  }

  // Fills `records` in the order and under the conditions the frame loop fills them from
  // the simulation.
  virtual void write(SnowFrameRecords& records, SpriteKindSet kinds) {
    records.particleCount = copyInto(particles, std::span(records.particles));
    records.driftVertexCount =
        accumulation && !drift.empty() ? copyInto(drift, std::span(records.driftVertices)) : 0;
    overlayKinds = kinds;
    records.overlayVertexCount =
        overlay.empty() ? 0 : copyInto(overlay, std::span(records.overlayVertices));
    records.spriteCommands.clear();
    if (!sprites.empty() && !kinds.empty()) {
      ++collectCount;
      spriteKinds = kinds;
      for (const SpriteDrawCommand& command : sprites) {
        if (kinds.contains(command.kind)) records.spriteCommands.push_back(command);
      }
    }
    records.uniforms = RenderUniforms(size, time);
    records.frostWipe = frost;
  }

  Float2 size{1, 1};
  float time = 0;
  bool accumulation = true;
  std::vector<ParticleInstance> particles;
  std::vector<DriftVertex> drift;
  std::vector<OverlayVertex> overlay;
  std::vector<SpriteDrawCommand> sprites;
  FrostWipeUniforms frost;

  int stepCount = 0;
  int collectCount = 0;
  SpriteKindSet overlayKinds;
  SpriteKindSet spriteKinds;

private:
  template <typename Record>
  static int copyInto(const std::vector<Record>& records, std::span<Record> destination) {
    const std::size_t count = std::min(records.size(), destination.size());
    std::copy_n(records.begin(), count, destination.begin());
    return static_cast<int>(count);
  }
};

// Fences the test sets by hand; records the slots submitted.
class ManualFences final : public FrameSlotFences {
public:
  struct State {
    std::array<bool, kSlotCount> inFlight{};
    std::vector<int> submitted;
  };
  explicit ManualFences(std::shared_ptr<State> state) : state_(std::move(state)) {}
  bool isInFlight(int slot) override { return state_->inFlight[static_cast<std::size_t>(slot)]; }
  void frameSubmitted(int slot) override { state_->submitted.push_back(slot); }

private:
  std::shared_ptr<State> state_;
};

// A renderer drawing a scripted scene's records, one frame as the frame loop draws it: the
// scene steps by the clock's time since the previous frame (1/60 on the first), writes its
// records, and the renderer draws them into the target, which is then presented.
struct RendererRig {
  ScreenFrameLoop::FrameOutcome draw(SnowDrawingSurface& target) {
    if (renderer->isNextSlotInFlight()) return ScreenFrameLoop::FrameOutcome::skipped;
    const double now = clock.now();
    scene->step(lastFrame > 0 ? static_cast<float>(now - lastFrame) : 1.0f / 60.0f);
    lastFrame = now;
    scene->write(records, renderer->availableSpriteKinds());
    const std::optional<PixelSize> size = target.beginFrame();
    if (!size) {
      renderer->dropFrame();
      return ScreenFrameLoop::FrameOutcome::dropped;
    }
    renderer->drawFrame(records, *size);
    target.finishScene();
    target.present();
    return ScreenFrameLoop::FrameOutcome::drawn;
  }

  std::unique_ptr<ScriptedScene> scene = std::make_unique<ScriptedScene>();
  std::unique_ptr<GLSnowRenderer> renderer;
  ManualClock clock{100};
  SnowFrameRecords records;
  double lastFrame = 0;
};

inline GLSnowRendererOptions optionsWith(std::optional<std::filesystem::path> spriteDirectory,
                                         std::unique_ptr<FrameSlotFences> fences = nullptr) {
  GLSnowRendererOptions options;
  options.spriteDirectory = std::move(spriteDirectory);
  options.fences = std::move(fences);
  return options;
}

inline std::unique_ptr<RendererRig> makeRig(
    GLSnowRendererOptions options = optionsWith(std::nullopt)) {
  auto rig = std::make_unique<RendererRig>();
  rig->renderer = GLSnowRenderer::create(std::move(options));
  return rig;
}

inline OffscreenFramebuffer makeTarget(int width, int height) {
  Result<OffscreenFramebuffer> target =
      OffscreenFramebuffer::create(PixelSize{width, height}, OffscreenFramebuffer::Format::rgba32f);
  MV_ASSERT(target.has_value(), "makeTarget(): no float framebuffer");
  return std::move(*target);
}

// Writes a PNG of `width` × `height` pixels, every one the given premultiplied BGRA bytes.
inline void writeSolidPng(const std::filesystem::path& path, int width, int height,
                          std::array<std::uint8_t, 4> bgra) {
  Result<CairoSurface> image = CairoSurface::createImage(width, height);
  ASSERT_TRUE(image.has_value());
  std::span<std::uint8_t> pixels = image->mutablePixels();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y * image->stride() + 4 * x);
      std::copy(bgra.begin(), bgra.end(), pixels.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  image->markDirty();
  const auto failed = writePngFile(*image, path);
  ASSERT_FALSE(failed.has_value()) << failed->description(path);
}

// A fresh, empty folder under the test's temporary directory.
inline std::filesystem::path freshDirectory(const std::string& name) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("mistvale_render_" + std::to_string(::getpid()) + "_" + name);
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

}  // namespace mistvale::testing
