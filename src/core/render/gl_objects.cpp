/*
 * Turns the OpenGL calls that make and free objects into owners with one convention: id 0, or a
 * null sync, means nothing is held. The traits give GlObject its create and destroy calls for each
 * kind of object. Shaders are compiled first and then linked into a program, and a failure at
 * either step comes back as an error holding the driver's log. Two process-wide counters record
 * these attempts, while GlFence holds at most one sync object and is polled. Apart from the
 * counter reads, the calls here need a current context.
 */
#include "core/render/gl_objects.h"

#include <atomic>
#include <string>

namespace mistvale {

namespace {

// Relaxed order is enough for both counters: each is a plain total, and no other data is published
// through it.
std::atomic<int> compiledShaders{0};
std::atomic<int> linkedPrograms{0};

GLuint createWith(void (*generate)(GLsizei, GLuint*)) {
  // Stays 0 if the call writes no name, which GlObject takes as empty.
  GLuint id = 0;
  generate(1, &id);
  return id;
}

enum class LogOf { shader, program };

std::string infoLog(GLuint id, LogOf kind) {
  GLint length = 0;
  if (kind == LogOf::shader) {
    glGetShaderiv(id, GL_INFO_LOG_LENGTH, &length);
  } else {
    glGetProgramiv(id, GL_INFO_LOG_LENGTH, &length);
  }
  // The length counts the closing null, so 1 is an empty log.
  if (length <= 1) return "no log";
  std::string text(static_cast<std::size_t>(length), '\0');
  GLsizei written = 0;
  if (kind == LogOf::shader) {
    glGetShaderInfoLog(id, length, &written, text.data());
  } else {
    glGetProgramInfoLog(id, length, &written, text.data());
  }
  // The written count leaves out the null: a reported length of 12 gives 11 characters here.
  text.resize(static_cast<std::size_t>(written));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\0'))
    text.pop_back();
  return text;
}

}  // namespace

GLuint GlBufferTraits::create() {
  return createWith(glGenBuffers);
}
void GlBufferTraits::destroy(GLuint id) {
  glDeleteBuffers(1, &id);
}
GLuint GlVertexArrayTraits::create() {
  return createWith(glGenVertexArrays);
}
void GlVertexArrayTraits::destroy(GLuint id) {
  glDeleteVertexArrays(1, &id);
}
GLuint GlTextureTraits::create() {
  return createWith(glGenTextures);
}
void GlTextureTraits::destroy(GLuint id) {
  glDeleteTextures(1, &id);
}
GLuint GlSamplerTraits::create() {
  return createWith(glGenSamplers);
}
void GlSamplerTraits::destroy(GLuint id) {
  glDeleteSamplers(1, &id);
}
GLuint GlFramebufferTraits::create() {
  return createWith(glGenFramebuffers);
}
void GlFramebufferTraits::destroy(GLuint id) {
  glDeleteFramebuffers(1, &id);
}
GLuint GlRenderbufferTraits::create() {
  return createWith(glGenRenderbuffers);
}
void GlRenderbufferTraits::destroy(GLuint id) {
  glDeleteRenderbuffers(1, &id);
}
GLuint GlProgramTraits::create() {
  return glCreateProgram();
}
void GlProgramTraits::destroy(GLuint id) {
  glDeleteProgram(id);
}

Result<GlShader> GlShader::compile(GLenum stage, std::string_view source) {
  compiledShaders.fetch_add(1, std::memory_order_relaxed);
  // Owned from here on, so each early return below deletes the shader.
  GlShader shader(glCreateShader(stage));
  if (shader.id_ == 0) return makeError("no shader object");
  const GLchar* text = source.data();
  // The length is passed because a string_view need not end in a null.
  const auto length = static_cast<GLint>(source.size());
  glShaderSource(shader.id_, 1, &text, &length);
  glCompileShader(shader.id_);
  GLint status = GL_FALSE;
  glGetShaderiv(shader.id_, GL_COMPILE_STATUS, &status);
  if (status != GL_TRUE) return makeError(infoLog(shader.id_, LogOf::shader));
  return shader;
}

GlShader& GlShader::operator=(GlShader&& other) noexcept {
  if (this != &other) {
    if (id_ != 0) glDeleteShader(id_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

GlShader::~GlShader() {
  if (id_ != 0) glDeleteShader(id_);
}

Result<GlProgram> linkProgram(const GlShader& vertex, const GlShader& fragment) {
  linkedPrograms.fetch_add(1, std::memory_order_relaxed);
  GlProgram program = GlProgram::create();
  if (!program) return makeError("no program object");
  glAttachShader(program.id(), vertex.id());
  glAttachShader(program.id(), fragment.id());
  glLinkProgram(program.id());
  // A shader still attached would outlive its owner until the program is deleted, so both are
  // detached whether or not the link succeeded.
  glDetachShader(program.id(), vertex.id());
  glDetachShader(program.id(), fragment.id());
  GLint status = GL_FALSE;
  glGetProgramiv(program.id(), GL_LINK_STATUS, &status);
  if (status != GL_TRUE) return makeError(infoLog(program.id(), LogOf::program));
  return program;
}

int glShaderCompileCount() {
  return compiledShaders.load(std::memory_order_relaxed);
}

int glProgramLinkCount() {
  return linkedPrograms.load(std::memory_order_relaxed);
}

GlFence::~GlFence() {
  clear();
}

GlFence& GlFence::operator=(GlFence&& other) noexcept {
  if (this != &other) {
    clear();
    sync_ = std::exchange(other.sync_, nullptr);
  }
  return *this;
}

void GlFence::place() {
  clear();
  sync_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

bool GlFence::isSignalled() {
  if (sync_ == nullptr) return true;
  // If the query writes nothing, the fence still counts as pending.
  GLint status = GL_UNSIGNALED;
  glGetSynciv(sync_, GL_SYNC_STATUS, 1, nullptr, &status);
  if (status != GL_SIGNALED) return false;
  // Dropping the passed fence lets later calls return true without asking the driver.
  clear();
  return true;
}

void GlFence::clear() {
  if (sync_ != nullptr) glDeleteSync(sync_);
  sync_ = nullptr;
}

}  // namespace mistvale
