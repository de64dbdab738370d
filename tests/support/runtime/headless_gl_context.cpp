/*
 * Builds an OpenGL context that draws to no window or surface, going through EGL step by step:
 * client extensions, display, configuration, context, then binding it to the calling thread. The
 * handles live in a State from the moment the display is asked for, so an early return from
 * create() releases whatever was obtained by then. On success that State moves into the returned
 * object, whose destructor does the same release.
 */
#include "support/runtime/headless_gl_context.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstring>
#include <string>

#include "core/base/graphics_driver_residency.h"

namespace mistvale {

struct HeadlessGLContext::State {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;

  // Unbinds first, because EGL only marks a context that is still current for deletion. Without a
  // display there is nothing to release.
  ~State() {
    if (display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    eglTerminate(display);
    eglReleaseThread();
  }
};

namespace {

// Matches whole names in a space-separated list: "EGL_EXT_platform" is found inside
// "EGL_EXT_platform_base", but the next character is '_', so the search moves on. A null list
// counts as empty.
bool hasExtension(const char* list, const char* name) {
  if (list == nullptr) return false;
  const std::size_t length = std::strlen(name);
  for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name)) {
    const bool startsWord = at == list || at[-1] == ' ';
    const bool endsWord = at[length] == ' ' || at[length] == '\0';
    if (startsWord && endsWord) return true;
  }
  return false;
}

// eglGetError() also resets the stored code, so call this once, right after the failure.
std::string eglFailure(const char* what) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
  return std::string("HeadlessGLContext::create(): ") + what + " (EGL error " + code + ")";
}

}  // namespace

// Defined here, where State is complete, as unique_ptr needs to delete it.
HeadlessGLContext::HeadlessGLContext(std::unique_ptr<State> state) : state_(std::move(state)) {}
HeadlessGLContext::HeadlessGLContext(HeadlessGLContext&&) noexcept = default;
HeadlessGLContext& HeadlessGLContext::operator=(HeadlessGLContext&&) noexcept = default;
HeadlessGLContext::~HeadlessGLContext() = default;

Result<HeadlessGLContext> HeadlessGLContext::create() {
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless") ||
      !hasExtension(clientExtensions, "EGL_EXT_platform_base")) {
    return makeError("HeadlessGLContext::create(): EGL has no surfaceless platform");
  }
  auto state = std::make_unique<State>();
  state->display =
      eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (state->display == EGL_NO_DISPLAY) return makeError(eglFailure("no surfaceless display"));
  EGLint major = 0;
  EGLint minor = 0;
  if (eglInitialize(state->display, &major, &minor) != EGL_TRUE) {
    const std::string reason = eglFailure("the display does not initialise");
    // Clearing the display makes ~State skip the teardown of a display that never initialised.
    state->display = EGL_NO_DISPLAY;
    return makeError(reason);
  }
  keepGraphicsDriverLoaded();
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) return makeError(eglFailure("no desktop OpenGL"));

  // EGL_SURFACE_TYPE defaults to window support; 0 drops that demand, so configurations without it
  // also match.
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configCount = 0;
  const bool chose =
      eglChooseConfig(state->display, configAttributes, &config, 1, &configCount) == EGL_TRUE;
  // Surfaceless contexts need no configuration at all where the driver allows it.
  const bool noConfig =
      hasExtension(eglQueryString(state->display, EGL_EXTENSIONS), "EGL_KHR_no_config_context");
  if ((!chose || configCount < 1) && !noConfig) return makeError(eglFailure("no configuration"));
  if (!chose || configCount < 1) config = EGL_NO_CONFIG_KHR;

  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      3,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  state->context = eglCreateContext(state->display, config, EGL_NO_CONTEXT, contextAttributes);
  if (state->context == EGL_NO_CONTEXT) return makeError(eglFailure("no OpenGL 3.3 core context"));
  HeadlessGLContext context(std::move(state));
  if (!context.makeCurrent()) return makeError(eglFailure("the context cannot be made current"));
  return context;
}

// Binding is per thread. A moved-from object has no state_ and must not be used here.
bool HeadlessGLContext::makeCurrent() const {
  return eglMakeCurrent(state_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, state_->context) ==
         EGL_TRUE;
}

// Asks whichever context is current on the calling thread, so call makeCurrent() first if another
// may be bound.
const char* HeadlessGLContext::rendererName() const {
  return reinterpret_cast<const char*>(glGetString(GL_RENDERER));
}

}  // namespace mistvale
