#pragma once

#include <epoxy/gl.h>

#include <string_view>
#include <utility>

#include "core/base/result.h"

namespace mistvale {

// Move-only owners of OpenGL object names. Each frees its object in the destructor, so the
// context that made it must still be current when the owner dies; the renderer keeps every
// owner inside itself and is destroyed with its context current.
template <typename Traits>
class GlObject {
public:
  GlObject() = default;
  explicit GlObject(GLuint id) : id_(id) {}
  ~GlObject() { reset(); }

  GlObject(const GlObject&) = delete;
  GlObject& operator=(const GlObject&) = delete;
  GlObject(GlObject&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  GlObject& operator=(GlObject&& other) noexcept {
    if (this != &other) {
      reset();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }

  // A new object of the kind; an empty owner when the context refuses it.
  [[nodiscard]] static GlObject create() { return GlObject(Traits::create()); }

  [[nodiscard]] GLuint id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }

private:
  void reset() {
    if (id_ != 0) Traits::destroy(id_);
    id_ = 0;
  }

  GLuint id_ = 0;
};

struct GlBufferTraits {
  static GLuint create();
  static void destroy(GLuint id);
};
struct GlVertexArrayTraits {
  static GLuint create();
  static void destroy(GLuint id);
};
struct GlTextureTraits {
  static GLuint create();
  static void destroy(GLuint id);
};
struct GlSamplerTraits {
  static GLuint create();
  static void destroy(GLuint id);
};
struct GlFramebufferTraits {
  static GLuint create();
  static void destroy(GLuint id);
};
struct GlRenderbufferTraits {
  static GLuint create();
  static void destroy(GLuint id);
};
struct GlProgramTraits {
  static GLuint create();
  static void destroy(GLuint id);
};

using GlBuffer = GlObject<GlBufferTraits>;
using GlVertexArray = GlObject<GlVertexArrayTraits>;
using GlTexture = GlObject<GlTextureTraits>;
using GlSampler = GlObject<GlSamplerTraits>;
using GlFramebuffer = GlObject<GlFramebufferTraits>;
using GlRenderbuffer = GlObject<GlRenderbufferTraits>;
using GlProgram = GlObject<GlProgramTraits>;

// A compiled shader stage; lives only until its program is linked.
class GlShader {
public:
  // Compiles one stage (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER); the error carries the
  // compiler's log.
  [[nodiscard]] static Result<GlShader> compile(GLenum stage, std::string_view source);

  GlShader(GlShader&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  GlShader& operator=(GlShader&& other) noexcept;
  GlShader(const GlShader&) = delete;
  GlShader& operator=(const GlShader&) = delete;
  ~GlShader();

  [[nodiscard]] GLuint id() const { return id_; }

private:
  explicit GlShader(GLuint id) : id_(id) {}

  GLuint id_ = 0;
};

// Links a vertex and a fragment stage into a program; the error carries the linker's log.
[[nodiscard]] Result<GlProgram> linkProgram(const GlShader& vertex, const GlShader& fragment);

// How many shader stages GlShader::compile and programs linkProgram have handed to the driver
// in this process, on any thread: what shows that no frame waits for a compile.
[[nodiscard]] int glShaderCompileCount();
[[nodiscard]] int glProgramLinkCount();

// A fence placed in the command stream; signalled once the GPU has finished everything
// submitted before it. Move-only; deletes the sync object in the destructor.
class GlFence {
public:
  GlFence() = default;
  ~GlFence();
  GlFence(const GlFence&) = delete;
  GlFence& operator=(const GlFence&) = delete;
  GlFence(GlFence&& other) noexcept : sync_(std::exchange(other.sync_, nullptr)) {}
  GlFence& operator=(GlFence&& other) noexcept;

  // Places a new fence after the commands submitted so far, replacing any earlier one.
  void place();
  // True when no fence is pending: none was placed, or the GPU has passed it. Never waits.
  [[nodiscard]] bool isSignalled();
  // Forgets the pending fence.
  void clear();

private:
  GLsync sync_ = nullptr;
};

}  // namespace mistvale
