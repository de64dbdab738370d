#pragma once

#include <optional>
#include <string>

namespace mistvale {

// Mesa's software rasterizer (llvmpipe) starts one drawing thread per core, and each frame
// wakes, splits its tiles over and joins every one of them. For two full-HD overlays at the
// software rates the app's frames measured 45 % of one core on eight threads, 33 % on two and
// 30 % on one, which still leaves the main thread free while a frame is rasterized. The
// overlay runs all day, so it keeps to one thread unless the user chose otherwise.
inline constexpr int kSoftwareRasterizerThreads = 1;

// The value LP_NUM_THREADS is to be given before the first OpenGL context is made, from its
// current value: none when the user has set it (theirs stands), else
// kSoftwareRasterizerThreads.
[[nodiscard]] std::optional<std::string> softwareRasterizerThreadSetting(
    const std::optional<std::string>& current);

// Sets LP_NUM_THREADS for this process as softwareRasterizerThreadSetting says; hardware
// drivers do not read it. Call before any OpenGL context exists. Returns the value set, if
// any.
std::optional<std::string> limitSoftwareRasterizerThreads();

}  // namespace mistvale
