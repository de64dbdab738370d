/*
 * Checks how a sprite atlas finds, decodes and gives up on image files, and how the folder it
 * reads is chosen. Finding and decoding are separate steps: a file's presence makes its kind
 * available, while its contents are judged only when the texture is first requested. So each test
 * writes its files before building the atlas, then requests a texture and looks at the available
 * kinds, the attempted kinds and the log. A log capture has to exist before the request whose
 * message it should hold.
 */
#include "core/render/sprite_texture_atlas.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/image/png_file_writer.h"
#include "render/gl_test_support.h"
#include "support/log_capture.h"

namespace mistvale {
namespace {

using testing::GLTest;

// Comparing against a whole set makes an unexpected extra kind fail as well as a missing one.
SpriteKindSet kindsOf(std::initializer_list<MistvaleSpriteKind> kinds) {
  SpriteKindSet set;
  for (MistvaleSpriteKind kind : kinds)
    set.insert(kind);
  return set;
}

// Binary mode keeps the line-ending bytes of a PNG signature unchanged, and the view's own length
// lets zero bytes through. The stream closes on return, so the atlas sees the complete file.
void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class AtlasTest : public GLTest {
protected:
  void SetUp() override {
    GLTest::SetUp();
    // A skip in the base class returns only from that function, so it has to be tested for here.
    if (IsSkipped()) return;
    folder_ =
        testing::freshDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when the path is still empty.
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  std::filesystem::path folder_;
};

TEST_F(AtlasTest, EmptyFolderHasNoKinds) {
  SpriteTextureAtlas atlas(folder_);
  EXPECT_TRUE(atlas.availableKinds().empty());
  for (MistvaleSpriteKind kind : EnumCases<MistvaleSpriteKind>::values) {
    EXPECT_EQ(atlas.texture(kind), nullptr);
  }
  // Requesting a kind that has no file is not recorded as an attempt, even after every kind was
  // asked for.
  EXPECT_TRUE(atlas.attemptedKinds().empty());
  EXPECT_NE(atlas.samplerState(), nullptr);
}

TEST_F(AtlasTest, NoFolderHasNoKinds) {
  SpriteTextureAtlas atlas(std::nullopt);
  EXPECT_TRUE(atlas.availableKinds().empty());
  EXPECT_EQ(atlas.texture(MistvaleSpriteKind::santaSleigh), nullptr);
}

TEST_F(AtlasTest, OnlyTheKindsWithAFileAreAvailable) {
  testing::writeSolidPng(folder_ / "snowman.png", 4, 5, {10, 20, 30, 255});
  SpriteTextureAtlas atlas(folder_);
  EXPECT_EQ(atlas.availableKinds(), kindsOf({MistvaleSpriteKind::snowman}));
  // A file that appears later is not looked for, and asking does not count as an attempt.
  testing::writeSolidPng(folder_ / "snowcat.png", 4, 5, {10, 20, 30, 255});
  EXPECT_EQ(atlas.texture(MistvaleSpriteKind::snowcat), nullptr);
  EXPECT_FALSE(atlas.attemptedKinds().contains(MistvaleSpriteKind::snowcat));

  const GlTexture* texture = atlas.texture(MistvaleSpriteKind::snowman);
  ASSERT_NE(texture, nullptr);
  // The same pointer comes back on a second request, so the texture is kept rather than built
  // again.
  EXPECT_EQ(atlas.texture(MistvaleSpriteKind::snowman), texture);
  glBindTexture(GL_TEXTURE_2D, texture->id());
  GLint width = 0;
  GLint height = 0;
  GLint mipWidth = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  // Each level halves and rounds down: 4 × 5, then 2 × 2, then 1 × 1 at level 2.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &mipWidth);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 5);
  EXPECT_EQ(mipWidth, 1);  // the mipmap chain reaches 1 × 1
}

TEST_F(AtlasTest, CorruptFileIsTriedOnceAndLeavesTheAvailableKinds) {
  writeBytes(folder_ / "gift_box.png", "not an image at all");
  testing::LogCapture log;
  SpriteTextureAtlas atlas(folder_);
  // Still available at this point, because the contents have not been read yet.
  EXPECT_TRUE(atlas.availableKinds().contains(MistvaleSpriteKind::giftBox));
  EXPECT_EQ(atlas.texture(MistvaleSpriteKind::giftBox), nullptr);
  EXPECT_FALSE(atlas.availableKinds().contains(MistvaleSpriteKind::giftBox));
  EXPECT_TRUE(atlas.attemptedKinds().contains(MistvaleSpriteKind::giftBox));
  EXPECT_EQ(log.count(), 1u);
  // Even a good file in its place is not read again.
  testing::writeSolidPng(folder_ / "gift_box.png", 2, 2, {0, 0, 0, 255});
  EXPECT_EQ(atlas.texture(MistvaleSpriteKind::giftBox), nullptr);
  EXPECT_EQ(log.count(), 1u);
}

TEST_F(AtlasTest, TruncatedPngIsRejected) {
  testing::writeSolidPng(folder_ / "snowcat.png", 64, 64, {0, 0, 0, 255});
  // The signature and header chunk take 8 + 25 = 33 bytes, so 40 bytes keep the dimensions intact
  // but cut off the pixel data.
  std::filesystem::resize_file(folder_ / "snowcat.png", 40);
  testing::LogCapture log;
  SpriteTextureAtlas atlas(folder_);
  EXPECT_EQ(atlas.texture(MistvaleSpriteKind::snowcat), nullptr);
  EXPECT_TRUE(atlas.availableKinds().empty());
  EXPECT_NE(log.text().find("cannot be decoded"), std::string::npos) << log.text();
}

TEST_F(AtlasTest, ImageLargerThanTheLargestTextureIsRejectedBeforeDecoding) {
  GLint maxTextureSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
  ASSERT_GT(maxTextureSize, 0);
  // A PNG signature and header chunk claiming one pixel more than the limit, and no pixel
  // data: decoding would fail differently, so the message shows the size check came first.
  const auto tooWide = static_cast<std::uint32_t>(maxTextureSize) + 1;
  // The explicit length is needed because the literal contains zero bytes, at which a plain C
  // string would end.
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (std::uint32_t value : {tooWide, std::uint32_t{1}}) {
    // PNG stores integers with the highest byte first: 16385, for example, becomes 00 00 40 01.
    for (int shift = 24; shift >= 0; shift -= 8)
      bytes.push_back(static_cast<char>(value >> shift));
  }
  bytes.append("\x08\x06\0\0\0", 5);
  writeBytes(folder_ / "santa_sleigh.png", bytes);
  testing::LogCapture log;
  SpriteTextureAtlas atlas(folder_);
  EXPECT_EQ(atlas.texture(MistvaleSpriteKind::santaSleigh), nullptr);
  EXPECT_FALSE(atlas.availableKinds().contains(MistvaleSpriteKind::santaSleigh));
  EXPECT_NE(log.text().find("exceed the largest texture"), std::string::npos) << log.text();
}

TEST_F(AtlasTest, TopRowOfTheImageIsTheTopOfTheSprite) {
  // A red pixel above a blue one, read back through a sprite.
  Result<CairoSurface> image = CairoSurface::createImage(1, 2);
  ASSERT_TRUE(image.has_value());
  std::span<std::uint8_t> pixels = image->mutablePixels();
  // Bytes run blue, green, red, alpha, as Cairo lays out a 32-bit pixel on a little-endian
  // machine.
  const std::array<std::uint8_t, 8> topRedBottomBlue{0, 0, 255, 255, 255, 0, 0, 255};
  for (int row = 0; row < 2; ++row) {
    // Rows are placed by stride, which may be wider than the 4 bytes a row uses.
    std::copy_n(topRedBottomBlue.begin() + 4 * row, 4,
                pixels.begin() + static_cast<std::ptrdiff_t>(row * image->stride()));
  }
  // Cairo must be told that pixels were changed behind its back before the surface is used again.
  image->markDirty();
  const std::filesystem::path path = folder_ / "snowman.png";
  const auto failed = writePngFile(*image, path);
  ASSERT_FALSE(failed.has_value()) << failed->description(path);

  auto rig = testing::makeRig(testing::optionsWith(folder_));
  ASSERT_NE(rig->renderer, nullptr);
  // One point per pixel and a sprite of the image's size give each texel a pixel of its own.
  rig->scene->size = {1, 2};
  SpriteDrawCommand command;
  command.kind = MistvaleSpriteKind::snowman;
  command.size = {1, 2};
  rig->scene->sprites = {command};
  OffscreenFramebuffer target = testing::makeTarget(1, 2);
  ASSERT_EQ(rig->draw(target), ScreenFrameLoop::FrameOutcome::drawn);
  // v = 0 is the image's top row.
  EXPECT_GT(target.readPixel(0, 0).x, 0.9f);
  // Blue in the lower row rules out a flipped image, which would swap the two colours.
  EXPECT_GT(target.readPixel(0, 1).z, 0.9f);
  EXPECT_GT(target.readPixel(0, 0).w, 0.99f);
}

// Walks through three states in order: only the working folder exists, then both, then neither. It
// needs no GL context, so it runs without the fixture and removes its own folder.
TEST(SpriteDirectory, InstalledFolderComesBeforeTheWorkingDirectory) {
  const std::filesystem::path root = testing::freshDirectory("sprite_directory");
  const std::filesystem::path installed = root / "share" / "mistvale" / "Sprites";
  const std::filesystem::path working = root / "work";
  std::filesystem::create_directories(working / "Resources" / "Sprites");

  EXPECT_EQ(SpriteTextureAtlas::spriteDirectory(installed, working),
            working / "Resources" / "Sprites");
  std::filesystem::create_directories(installed);
  EXPECT_EQ(SpriteTextureAtlas::spriteDirectory(installed, working), installed);
  std::filesystem::remove_all(installed);
  std::filesystem::remove_all(working / "Resources");
  // The empty result is a valid argument for the atlas constructor, which then offers no kinds.
  EXPECT_EQ(SpriteTextureAtlas::spriteDirectory(installed, working), std::nullopt);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace mistvale
