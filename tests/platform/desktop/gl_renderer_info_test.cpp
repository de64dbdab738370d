/*
 * Feeds GL renderer strings to isSoftwareRasterizer and compares the verdicts: the llvmpipe name
 * matches in either case, an empty string counts as hardware, and "LLVM" alone is not enough,
 * since the AMD hardware string contains it too.
 */
#include "platform/desktop/gl_renderer_info.h"

#include <gtest/gtest.h>

namespace mistvale {
namespace {

struct RendererCase {
  const char* renderer;
  bool software;
};

TEST(IsSoftwareRasterizer, RecognisesMesasCpuDrivers) {
  const RendererCase cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"LLVMPIPE", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.renderer);
    EXPECT_EQ(isSoftwareRasterizer(c.renderer), c.software);
  }
}

}  // namespace
}  // namespace mistvale
