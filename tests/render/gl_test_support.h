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
#include "core/render/cairo_surface.h"
#include "core/render/gl_snow_renderer.h"
#include "core/render/headless_gl_context.h"
#include "core/render/offscreen_framebuffer.h"
#include "core/render/snow_frame_source.h"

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

// A scene whose frame records the test sets; it counts its calls and keeps scene time as
// the sum of the steps, as the simulation does.
class ScriptedScene final : public SnowFrameSource {
public:
  void step(const SnowFrameInput& input) override {
    ++stepCount;
    lastInput = input;
    time += input.dt;
  }
  void resize(float width, float height) override {
    ++resizeCount;
    size = {width, height};
  }
  Float2 screenSize() const override { return size; }
  float shaderTime() const override { return time; }
  bool accumulationEnabled() const override { return accumulation; }
  bool hasLedges() const override { return !drift.empty(); }
  bool hasOverlayShapes() const override { return !overlay.empty(); }
  bool hasSprites() const override { return !sprites.empty(); }

  int writeParticleInstances(std::span<ParticleInstance> destination) override {
    return copyInto(particles, destination);
  }
  int writeDriftVertices(std::span<DriftVertex> destination) override {
    return copyInto(drift, destination);
  }
  int writeOverlayShapes(std::span<OverlayVertex> destination, SpriteKindSet kinds) override {
    overlayKinds = kinds;
    return copyInto(overlay, destination);
  }
  void collectSpriteCommands(std::vector<SpriteDrawCommand>& commands,
                             SpriteKindSet kinds) override {
    ++collectCount;
    spriteKinds = kinds;
    commands.clear();
    for (const SpriteDrawCommand& command : sprites) {
      if (kinds.contains(command.kind)) commands.push_back(command);
    }
  }
  FrostWipeUniforms frostWipeUniforms() const override { return frost; }

  Float2 size{1, 1};
  float time = 0;
  bool accumulation = true;
  std::vector<ParticleInstance> particles;
  std::vector<DriftVertex> drift;
  std::vector<OverlayVertex> overlay;
  std::vector<SpriteDrawCommand> sprites;
  FrostWipeUniforms frost;

  int stepCount = 0;
  int resizeCount = 0;
  int collectCount = 0;
  SnowFrameInput lastInput;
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

// A renderer over a scripted scene, drawing into a float framebuffer of the scene's size.
struct RendererRig {
  ScriptedScene* scene = nullptr;
  std::unique_ptr<GLSnowRenderer> renderer;
  ManualClock clock{100};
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
  auto scene = std::make_unique<ScriptedScene>();
  rig->scene = scene.get();
  const ScreenDescriptor screen(7, Rect{0, 0, 1, 1}, Rect{0, 0, 1, 1}, 1, true, std::nullopt,
                                std::nullopt);
  rig->renderer = GLSnowRenderer::create(std::move(scene), screen, CoordinateConverter(1),
                                         rig->clock, std::move(options));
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
  ASSERT_TRUE(image->writePng(path).has_value());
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
