/*
 * Finds which sprite kinds have a PNG file when the atlas is built, and turns a file into a
 * texture only when its kind is first requested. The kind's raw value picks its slot in the path
 * and texture arrays, while three kind sets record what was found, tried and failed. A request
 * goes from the cached texture to those records and only then to the loader, which checks the size
 * in the header before decoding and uploading. A failure is logged and remembered, which removes
 * the kind from those offered to the scene.
 */
#include "core/render/sprite_texture_atlas.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <system_error>

#include "core/base/log.h"
#include "core/image/cairo_surface.h"

namespace mistvale {

namespace {

// The error_code overload does not throw, so a path that cannot be queried counts as missing.
bool pathExists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// The raw value is used as an array index unchecked, so kinds must be numbered from 0 without
// gaps.
std::size_t indexOf(MistvaleSpriteKind kind) {
  return static_cast<std::size_t>(rawValue(kind));
}

struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// PNG stores the most significant byte first: 00 00 02 80 gives 2 × 256 + 128 = 640. Widening each
// byte before the shift keeps the top one out of a signed int's sign bit.
std::uint32_t bigEndian32(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// The pixel size from a PNG file's header chunk, read before anything is decoded so that an
// oversized image is turned away without allocating its pixels.
Result<PngSize> readPngSize(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // 8 signature bytes, 4 of chunk length, 4 of chunk type, then width at offset 16 and height at
  // offset 20.
  std::array<unsigned char, 24> header{};
  // A file that cannot be opened fails here too, with the same message.
  if (!file.read(reinterpret_cast<char*>(header.data()), header.size())) {
    return makeError("too short for a PNG image");
  }
  constexpr std::array<unsigned char, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (std::size_t i = 0; i < kSignature.size(); ++i) {
    if (header[i] != kSignature[i]) return makeError("not a PNG image");
  }
  if (header[12] != 'I' || header[13] != 'H' || header[14] != 'D' || header[15] != 'R') {
    return makeError("no PNG header chunk");
  }
  return PngSize{bigEndian32(&header[16]), bigEndian32(&header[20])};
}

}  // namespace

std::optional<std::filesystem::path> SpriteTextureAtlas::defaultSpriteDirectory() {
  std::error_code error;
  std::filesystem::path workingDirectory = std::filesystem::current_path(error);
  // An empty path makes `spriteDirectory` skip the second candidate, while the installed folder
  // can still be chosen.
  if (error) workingDirectory.clear();
  return spriteDirectory(MISTVALE_INSTALLED_SPRITE_DIR, workingDirectory);
}

std::optional<std::filesystem::path> SpriteTextureAtlas::spriteDirectory(
    const std::filesystem::path& installedDirectory,
    const std::filesystem::path& workingDirectory) {
  if (!installedDirectory.empty() && pathExists(installedDirectory)) return installedDirectory;
  // Joining onto an empty path would give a relative one, resolved against whatever directory is
  // current.
  if (workingDirectory.empty()) return std::nullopt;
  std::filesystem::path candidate = workingDirectory / "Resources" / "Sprites";
  if (pathExists(candidate)) return candidate;
  return std::nullopt;
}

SpriteTextureAtlas::SpriteTextureAtlas(const std::optional<std::filesystem::path>& directory) {
  samplerState_ = GlSampler::create();
  if (samplerState_) {
    glSamplerParameteri(samplerState_.id(), GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(samplerState_.id(), GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(samplerState_.id(), GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(samplerState_.id(), GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  // With no directory every kind stays unfound, so `texture` returns null for each of them.
  if (!directory) return;
  for (MistvaleSpriteKind kind : EnumCases<MistvaleSpriteKind>::values) {
    std::filesystem::path url = *directory / fileName(kind);
    if (!pathExists(url)) continue;
    spriteURLs_[indexOf(kind)] = std::move(url);
    foundKinds_.insert(kind);
  }
}

SpriteKindSet SpriteTextureAtlas::availableKinds() const {
  SpriteKindSet kinds;
  for (MistvaleSpriteKind kind : EnumCases<MistvaleSpriteKind>::values) {
    // A kind not yet tried counts as available, since its first draw is what triggers loading.
    if (foundKinds_.contains(kind) && !failedKinds_.contains(kind)) kinds.insert(kind);
  }
  return kinds;
}

const GlSampler* SpriteTextureAtlas::samplerState() const {
  return samplerState_ ? &samplerState_ : nullptr;
}

const GlTexture* SpriteTextureAtlas::texture(MistvaleSpriteKind kind) {
  const std::size_t index = indexOf(kind);
  if (textures_[index]) return &textures_[index];
  // Tried but without a texture means the earlier load failed.
  if (attemptedKinds_.contains(kind)) return nullptr;
  if (!spriteURLs_[index]) return nullptr;
  // Marked before loading, so success and failure both count as the single attempt. Kinds without
  // a file have already returned and are never marked.
  attemptedKinds_.insert(kind);
  std::optional<GlTexture> loaded = loadTexture(*spriteURLs_[index]);
  if (!loaded) {
    // A file that is there but unusable would otherwise leave its object invisible: the
    // scene skips vector shapes for available kinds. Withdrawing the kind brings the vector
    // shape back from the next frame on.
    failedKinds_.insert(kind);
    return nullptr;
  }
  textures_[index] = std::move(*loaded);
  return &textures_[index];
}

std::optional<GlTexture> SpriteTextureAtlas::loadTexture(const std::filesystem::path& path) {
  const auto fail = [&](const std::string& reason) -> std::optional<GlTexture> {
    logWarning("SpriteTextureAtlas::texture(): " + path.string() + ": " + reason);
    return std::nullopt;
  };
  // The file was seen at construction but may have been removed since.
  if (!pathExists(path)) return fail("the file is gone");
  const Result<PngSize> size = readPngSize(path);
  if (!size) return fail(size.error().message);
  GLint maxTextureSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
  if (size->width == 0 || size->height == 0) return fail("the image is empty");
  // A failed query leaves 0, which refuses every image. With a limit of 4096, a 5000 x 300 image
  // is refused for its width alone.
  const auto limit = static_cast<std::uint32_t>(maxTextureSize > 0 ? maxTextureSize : 0);
  if (size->width > limit || size->height > limit) {
    return fail(std::to_string(size->width) + " x " + std::to_string(size->height) +
                " pixels exceed the largest texture of " + std::to_string(limit));
  }
  Result<CairoSurface> image = CairoSurface::decodePng(path);
  if (!image) return fail("cannot be decoded: " + image.error().message);

  GlTexture texture = GlTexture::create();
  if (!texture) return fail("no texture object");
  // Drains errors left by earlier GL calls, so the check after the upload reports only this
  // texture's.
  while (glGetError() != GL_NO_ERROR) {
  }
  glBindTexture(GL_TEXTURE_2D, texture.id());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // GL counts the row length in pixels and the stride is in bytes, at 4 per pixel: a stride of
  // 1024 gives 256. This skips any padding at the row ends.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, image->stride() / 4);
  // Row 0 of the image is its top row and becomes texture row 0, so v = 0 samples the top.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->width(), image->height(), 0, GL_BGRA,
               GL_UNSIGNED_BYTE, image->pixels().data());
  // Unpack state belongs to the context, so a leftover row length would skew later uploads of
  // other widths.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // The sampler's minifying filter reads the smaller levels; without them the texture would be
  // incomplete.
  glGenerateMipmap(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
    return fail("the texture upload failed (GL error " + std::to_string(error) + ")");
  }
  return texture;
}

}  // namespace mistvale
