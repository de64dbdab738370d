#pragma once

#include <memory>

#include "core/base/result.h"

namespace mistvale {

// An OpenGL 3.3 core context without any window, made through EGL on Mesa's surfaceless
// platform, so the renderer can draw into offscreen framebuffers in tests and benchmarks
// without a display server. Move-only; made current on creation; releases the context and
// the display connection in the destructor.
class HeadlessGLContext {
public:
  // Fails, with the reason, when EGL offers no surfaceless platform, no display, no
  // configuration or no 3.3 core context.
  [[nodiscard]] static Result<HeadlessGLContext> create();

  HeadlessGLContext(HeadlessGLContext&&) noexcept;
  HeadlessGLContext& operator=(HeadlessGLContext&&) noexcept;
  ~HeadlessGLContext();

  // Makes the context current on the calling thread.
  [[nodiscard]] bool makeCurrent() const;

  // The renderer string of the context (for example "llvmpipe (LLVM 15.0.6, 256 bits)").
  [[nodiscard]] const char* rendererName() const;

private:
  struct State;
  explicit HeadlessGLContext(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace mistvale
