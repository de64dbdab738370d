// A program that draws a few frames of a snow scene through Mesa, as the GL tests do, and then,
// when asked to, leaks a block of its own. Run by leak_report_test.cpp under the options every
// program of a sanitizer build has, it shows that the driver's leaks are suppressed and ours
// are not.
//
//   mistvale_gl_leak_probe clean   exits 0 once LeakSanitizer found nothing to report
//   mistvale_gl_leak_probe leak    leaks 48 bytes from calloc in leakOnPurpose()
//
// Without an OpenGL device it exits with 77.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/base/clock.h"
#include "core/render/gl_snow_renderer.h"
#include "core/render/offscreen_framebuffer.h"
#include "core/render/screen_frame_loop.h"
#include "support/runtime/headless_gl_context.h"

namespace {

constexpr int kNoDevice = 77;

// The pointer is dropped on return, so nothing holds the block by the time the leak check
// runs at exit. Not inlined, so that the report names this function.
[[gnu::noinline]] void leakOnPurpose() {
  void* volatile block = std::calloc(1, 48);
  std::memset(block, 0x5a, 48);
}

bool drawFrames() {
  using namespace mistvale;
  SnowSettings settings;
  settings.frostVignetteEnabled = true;
  settings.lightsEnabled = true;
  settings.christmasTreeEnabled = true;
  constexpr double kWidth = 320;
  constexpr double kHeight = 200;
  const ScreenDescriptor screen(1, Rect{0, 0, kWidth, kHeight}, Rect{0, 0, kWidth, kHeight - 20}, 1,
                                true, std::nullopt, std::nullopt);
  ManualClock clock(10);
  GLSnowRendererOptions options;
  options.spriteDirectory = std::nullopt;
  auto renderer = GLSnowRenderer::create(std::move(options));
  auto target =
      OffscreenFramebuffer::create(PixelSize{static_cast<int>(kWidth), static_cast<int>(kHeight)},
                                   OffscreenFramebuffer::Format::rgba8);
  if (!renderer || !target) return false;
  ScreenFrameLoop loop(settings, screen, CoordinateConverter(kHeight), *renderer, clock);
  for (int frame = 0; frame < 10; ++frame) {
    clock.advance(1.0 / 30.0);
    (void)loop.runFrame(*target);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool leak = argc > 1 && std::strcmp(argv[1], "leak") == 0;
  {
    auto context = mistvale::HeadlessGLContext::create();
    if (!context) {
      std::fprintf(stderr, "gl_leak_probe: no OpenGL device: %s\n",
                   context.error().message.c_str());
      return kNoDevice;
    }
    if (!drawFrames()) {
      std::fprintf(stderr, "gl_leak_probe: no renderer\n");
      return EXIT_FAILURE;
    }
  }
  if (leak) leakOnPurpose();
  std::fprintf(stderr, "gl_leak_probe: drew\n");
  return EXIT_SUCCESS;
}
