#include "core/render/snow_shaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/gl_test_support.h"

namespace mistvale {
namespace {

using testing::GLTest;
using testing::makeRig;
using testing::makeTarget;

constexpr float kTolerance = 1e-4f;

// Draws one pass into a single float pixel whose centre is the screen point (0.5, 0.5) of a
// 1 × 1 point scene, and returns the premultiplied result.
class ShaderTest : public GLTest {
protected:
  void SetUp() override {
    GLTest::SetUp();
    if (IsSkipped()) return;
    rig_ = makeRig();
    ASSERT_NE(rig_->renderer, nullptr);
  }

  Float4 drawn() {
    OffscreenFramebuffer target = makeTarget(1, 1);
    EXPECT_EQ(rig_->draw(target), ScreenFrameLoop::FrameOutcome::drawn);
    return target.readPixel(0, 0);
  }

  // A particle of radius 8 placed so that the pixel centre sits at `localUV` of its quad.
  Float4 particleAt(Float2 localUV, float kind, float layer, Float4 color, float softness = 0.05f) {
    constexpr float kRadius = 8;
    const Float2 centre = Float2{0.5f, 0.5f} - localUV * kRadius;
    rig_->scene->overlay.clear();
    rig_->scene->particles = {
        ParticleInstance{centre, {kRadius, 0}, color, {kind, layer, softness, 0}}};
    return drawn();
  }

  // A triangle around the pixel whose three vertices share one uv, so the fragment reads
  // exactly that uv.
  Float4 overlayAt(Float2 uv, Float4 color, Float4 params) {
    rig_->scene->particles.clear();
    rig_->scene->overlay = {OverlayVertex{{-2, -2}, uv, color, params},
                            OverlayVertex{{4, -2}, uv, color, params},
                            OverlayVertex{{-2, 4}, uv, color, params}};
    return drawn();
  }

  std::unique_ptr<testing::RendererRig> rig_;
};

struct FlakeCase {
  const char* name;
  float layer;
  Float2 localUV;
  float expectedAlpha;  // before the colour's alpha of 0.5
};

TEST_F(ShaderTest, FlakeAlphaFollowsItsLayer) {
  // Far: 0.86 t² with t = 1 − r²; mid: sat(0.72 core + 0.30 t³); near: body 0.62 + glow 0.24.
  const float farHalf = 0.86f * (1 - 0.25f) * (1 - 0.25f);
  const FlakeCase cases[] = {
      {"far centre", 0, {0, 0}, 0.86f},
      {"far at half radius", 0, {0.5f, 0}, farHalf},
      {"mid centre", 1, {0, 0}, 1.0f},
      {"near centre", 2, {0, 0}, 0.86f},
      {"far beyond the disc", 0, {0.95f, 0.95f}, 0.0f},
  };
  for (const FlakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Float4 pixel = particleAt(c.localUV, particle_kind::kFlake, c.layer, {1, 1, 1, 0.5f});
    EXPECT_NEAR(pixel.w, c.expectedAlpha * 0.5f, kTolerance);
    EXPECT_NEAR(pixel.x, pixel.w, kTolerance);  // white, premultiplied
  }
}

struct CornerCase {
  const char* name;
  float kind;
  Float2 localUV;
  bool lit;
};

TEST_F(ShaderTest, OnlyConfettiAndHeartsReachTheQuadCorners) {
  const CornerCase cases[] = {
      {"confetti outside the unit circle", particle_kind::kConfetti, {0.84f, 0.56f}, true},
      {"heart in the corner", particle_kind::kHeart, {0.95f, 0.95f}, true},
      {"snowball in the corner", particle_kind::kSnowball, {0.95f, 0.95f}, false},
      {"snowball outside the unit circle", particle_kind::kSnowball, {0.84f, 0.56f}, false},
      {"sparkle outside the unit circle", particle_kind::kSparkle, {0.84f, 0.56f}, false},
      {"steam outside the unit circle", particle_kind::kSteamPuff, {0.84f, 0.56f}, false},
  };
  for (const CornerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Float4 pixel = particleAt(c.localUV, c.kind, 2, {1, 1, 1, 1});
    if (c.lit) {
      EXPECT_GT(pixel.w, 0.0f);
    } else {
      EXPECT_EQ(pixel.w, 0.0f);
    }
  }
}

TEST_F(ShaderTest, HeartIsUprightWithItsLobesAtTheTop) {
  // Quad y grows downwards on screen: a lobe sits high up, its mirror image low down is
  // outside the curve (only the faint halo remains there).
  const float lobe = particleAt({0.4f, -0.7f}, particle_kind::kHeart, 2, {1, 0, 0, 1}).w;
  const float mirrored = particleAt({0.4f, 0.7f}, particle_kind::kHeart, 2, {1, 0, 0, 1}).w;
  EXPECT_GT(lobe, 0.9f);
  EXPECT_LT(mirrored, 0.1f);
}

TEST_F(ShaderTest, OutputAlphaIsClampedToOne) {
  EXPECT_NEAR(particleAt({0, 0}, particle_kind::kFlake, 0, {1, 1, 1, 2}).w, 1.0f, kTolerance);
  const Float4 crisp = overlayAt({0, 0}, {0.5f, 0.5f, 0.5f, 3}, overlayParams(OverlayStyle::crisp));
  EXPECT_NEAR(crisp.w, 1.0f, kTolerance);
  EXPECT_NEAR(crisp.x, 0.5f, kTolerance);
}

TEST_F(ShaderTest, FrostWipeOfFullStrengthLeavesSixPercent) {
  const Float2 uv{0.3f, 0.2f};
  const Float4 params = overlayParams(OverlayStyle::cornerFrost);
  const Float4 untouched = overlayAt(uv, {1, 1, 1, 1}, params);
  ASSERT_GT(untouched.w, 0.1f);

  // A wipe that does not reach the pixel, and one too weak to count, change nothing.
  rig_->scene->frost.wipes[0] = {40, 40, 10, 1};
  rig_->scene->frost.wipes[1] = {0.5f, 0.5f, 10, 0.004f};
  EXPECT_NEAR(drawn().w, untouched.w, kTolerance);

  rig_->scene->frost.wipes[5] = {0.5f, 0.5f, 10, 1};
  EXPECT_NEAR(drawn().w / untouched.w, 0.06f, kTolerance);
}

TEST_F(ShaderTest, FrostWipeWithoutRadiusClearsNothing) {
  const Float2 uv{0.3f, 0.2f};
  const Float4 untouched = overlayAt(uv, {1, 1, 1, 1}, overlayParams(OverlayStyle::cornerFrost));
  rig_->scene->frost.wipes[0] = {0.5f, 0.5f, 0, 1};
  rig_->scene->frost.wipes[1] = {3.0f, 0.5f, 0, 1};
  const Float4 wiped = drawn();
  EXPECT_TRUE(std::isfinite(wiped.w));
  EXPECT_NEAR(wiped.w, untouched.w, kTolerance);
}

TEST_F(ShaderTest, FrostAndOrnamentTakeTheCentreAngleAsZero) {
  // At uv (0, 0) the angle of the centre fragment is defined as 0, so the result is finite
  // and fixed: frost 1 × crystal (0.84 + 0.16 sin 0 cos 0) = 0.84.
  const Float4 frost = overlayAt({0, 0}, {1, 1, 1, 1}, overlayParams(OverlayStyle::cornerFrost));
  EXPECT_NEAR(frost.w, 0.84f, kTolerance);
  const Float4 glint =
      overlayAt({0, 0}, {1, 1, 1, 1}, overlayParams(OverlayStyle::ornamentGlint, 1));
  EXPECT_TRUE(std::isfinite(glint.w));
  EXPECT_NEAR(glint.w, 1.0f, kTolerance);  // shape sat(0.88 + 0 + 0.95) × (0.62 + 0.38)
}

TEST_F(ShaderTest, EmptyViewportMapsWithDivisorOne) {
  rig_->scene->size = {0, 0};
  // With a divisor of 1 the point (0.5, 0.5) lands on the pixel of the 1 × 1 target.
  const Float4 inside = overlayAt({0, 0}, {1, 1, 1, 0.75f}, overlayParams(OverlayStyle::crisp));
  EXPECT_NEAR(inside.w, 0.75f, kTolerance);
  rig_->scene->overlay = {
      OverlayVertex{{2, 2}, {0, 0}, {1, 1, 1, 1}, overlayParams(OverlayStyle::crisp)},
      OverlayVertex{{5, 2}, {0, 0}, {1, 1, 1, 1}, overlayParams(OverlayStyle::crisp)},
      OverlayVertex{{2, 5}, {0, 0}, {1, 1, 1, 1}, overlayParams(OverlayStyle::crisp)}};
  EXPECT_EQ(drawn().w, 0.0f);
}

TEST_F(ShaderTest, NearlyTransparentSpriteTexelIsDiscardedEvenWhenTintBrightens) {
  const std::filesystem::path folder = testing::freshDirectory("faint_texel");
  // Premultiplied white at alpha 1/255 (0.0039) and at 2/255 (0.0078).
  testing::writeSolidPng(folder / "snowman.png", 1, 1, {1, 1, 1, 1});
  testing::writeSolidPng(folder / "gift_box.png", 1, 1, {2, 2, 2, 2});
  rig_ = makeRig(testing::optionsWith(folder));
  ASSERT_NE(rig_->renderer, nullptr);
  const auto sprite = [](MistvaleSpriteKind kind) {
    SpriteDrawCommand command;
    command.kind = kind;
    command.pivot = {0, 0};
    command.size = {1, 1};
    command.tint = {1, 1, 1, 1};
    command.warmGlow = 1;
    return command;
  };
  rig_->scene->sprites = {sprite(MistvaleSpriteKind::snowman)};
  EXPECT_EQ(drawn().w, 0.0f);
  rig_->scene->sprites = {sprite(MistvaleSpriteKind::giftBox)};
  const Float4 visible = drawn();
  EXPECT_NEAR(visible.w, 2.0f / 255.0f, kTolerance);
  // The warm lift never pushes a channel above alpha.
  EXPECT_LE(visible.x, visible.w + kTolerance);
  std::filesystem::remove_all(folder);
}

TEST(SnowShaders, ProgramSourceSelectsOnePairAndStage) {
  const std::string text =
      SnowShaders::programSource("body", SnowShaderPair::overlay, ShaderStage::fragment);
  EXPECT_EQ(text.rfind("#version 330 core\n", 0), 0u);
  EXPECT_NE(text.find("#define MISTVALE_PAIR_OVERLAY\n"), std::string::npos);
  EXPECT_NE(text.find("#define MISTVALE_FRAGMENT_STAGE\n"), std::string::npos);
  EXPECT_NE(text.find("#define MISTVALE_ENTRY_POINT overlayShapeFragment\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), "body");
}

// A particle look variant names the kind, and for a flake its layer; the vertex stage and
// the any-look variant name neither.
TEST(SnowShaders, ParticleLookVariantsNameTheKindAndTheFlakeLayer) {
  struct Case {
    SnowShaderPair pair;
    ShaderStage stage;
    int variant;
    const char* kind;
    const char* layer;
  };
  const Case cases[] = {
      {SnowShaderPair::particlePoints, ShaderStage::fragment, 0, "0", "0"},
      {SnowShaderPair::particles, ShaderStage::fragment, 2, "0", "2"},
      {SnowShaderPair::particlePoints, ShaderStage::fragment, 3, "1", nullptr},
      {SnowShaderPair::particles, ShaderStage::fragment, SnowShaders::kParticleLookCount - 1, "7",
       nullptr},
      {SnowShaderPair::particlePoints, ShaderStage::fragment, SnowShaders::kAnyVariant, nullptr,
       nullptr},
      {SnowShaderPair::particlePoints, ShaderStage::vertex, 1, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    const std::string text = SnowShaders::programSource("body", c.pair, c.stage, c.variant);
    const auto defines = [&text](const char* name, const char* value) {
      if (value == nullptr) return text.find(std::string("#define ") + name) == std::string::npos;
      return text.find(std::string("#define ") + name + " " + value + "\n") != std::string::npos;
    };
    EXPECT_TRUE(defines("MISTVALE_PARTICLE_KIND", c.kind));
    EXPECT_TRUE(defines("MISTVALE_FLAKE_LAYER", c.layer));
  }
}

TEST(SnowShaders, SourceDefinesEveryEntryPoint) {
  for (SnowShaderPair pair : EnumCases<SnowShaderPair>::values) {
    for (std::string_view name :
         {SnowShaders::vertexEntryPoint(pair), SnowShaders::fragmentEntryPoint(pair)}) {
      SCOPED_TRACE(std::string(name));
      EXPECT_NE(SnowShaders::source.find("void " + std::string(name) + "()"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace mistvale
