/*
 * Builds paths under the model and photo directories, which come in as macros, and moves whole
 * files between disk and byte vectors for the tests.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace mistvale::testing {

// The networks scripts/fetch-hand-models.sh fetched, as the build tree holds them.
inline std::filesystem::path handModelDirectory() {
  return MISTVALE_HAND_MODEL_DIR;
}
inline std::filesystem::path handPhoto(const char* name) {
  return std::filesystem::path(MISTVALE_HAND_PHOTO_DIR) / name;
}

// A file that cannot be opened yields an empty vector rather than an error, so callers must check
// the contents.
inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream stream(path, std::ios::binary);
  stream.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace mistvale::testing
