#pragma once

#include <array>
#include <filesystem>
#include <optional>

#include "core/render/gl_objects.h"
#include "core/scene/mistvale_sprite_kind.h"
#include "core/scene/sprite_kind_set.h"

namespace mistvale {

// The sprite images of one renderer as OpenGL textures, with the sampler that draws them.
// Which kinds have an image file is decided once, at creation; an image is decoded the
// first time a frame draws its kind. Needs the renderer's context current for every call,
// main thread only.
class SpriteTextureAtlas {
public:
  // The sprite folder of the installed application ("<prefix>/share/mistvale/Sprites") when
  // it exists, else "Resources/Sprites" under the working directory when that exists.
  [[nodiscard]] static std::optional<std::filesystem::path> defaultSpriteDirectory();
  // The same choice between two given candidates.
  [[nodiscard]] static std::optional<std::filesystem::path> spriteDirectory(
      const std::filesystem::path& installedDirectory,
      const std::filesystem::path& workingDirectory);

  // Looks for each kind's file in `directory` and makes the sampler. Opens no image.
  explicit SpriteTextureAtlas(const std::optional<std::filesystem::path>& directory);

  SpriteTextureAtlas(const SpriteTextureAtlas&) = delete;
  SpriteTextureAtlas& operator=(const SpriteTextureAtlas&) = delete;

  // The kind's texture, decoded and uploaded with mipmaps on the first call. None when the
  // kind has no file, or its file failed once: such a kind is never tried again, and it
  // leaves `availableKinds` so that the scene draws its vector shape from the next frame on.
  [[nodiscard]] const GlTexture* texture(MistvaleSpriteKind kind);

  // Linear, mipmapped, clamped to the edge; none when the context refused a sampler.
  [[nodiscard]] const GlSampler* samplerState() const;
  // The kinds the scene may draw as sprites.
  [[nodiscard]] SpriteKindSet availableKinds() const;
  // The kinds whose loading has been tried.
  [[nodiscard]] SpriteKindSet attemptedKinds() const { return attemptedKinds_; }

private:
  static constexpr std::size_t kKindCount = EnumCases<MistvaleSpriteKind>::values.size();

  [[nodiscard]] static std::optional<GlTexture> loadTexture(const std::filesystem::path& path);

  std::array<std::optional<std::filesystem::path>, kKindCount> spriteURLs_;
  std::array<GlTexture, kKindCount> textures_;
  SpriteKindSet attemptedKinds_;
  GlSampler samplerState_;
  // The kinds whose file was found, and those whose file then failed to load.
  SpriteKindSet foundKinds_;
  SpriteKindSet failedKinds_;
};

}  // namespace mistvale
