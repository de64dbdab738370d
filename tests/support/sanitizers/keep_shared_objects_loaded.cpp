// Linked into every program of a sanitizer build, beside the sanitizers' default options: no
// shared object is ever unloaded there.
//
// Workaround "leak of an unloaded module": Mesa loads the OpenGL driver (its DRI module, LLVM
// for the software rasterizer) whenever something opens a display or context for OpenGL and
// unloads it when the last one closes, keeping a few blocks of its own (seen: 128 bytes from
// realloc, Mesa 22.3, Debian 12). Once the driver is gone, LeakSanitizer's stack of such a block
// ends in "<unknown module>": no suppression by library can name it, and the program fails at
// exit having leaked nothing of ours. Seen with Qt's own GLX integration, which loads the driver
// to choose a window's visual and unloads it when the application closes its display, in tests
// where no context of ours was made (Xvfb and openbox without a compositing manager).
// Whatever loads a library, and whenever, this dlclose gives the reference back but marks the
// object to stay (RTLD_NODELETE) first, so the driver's module still names its blocks when the
// leak check runs at exit. tests/render/leak_check shows it on that path.
#include <dlfcn.h>
#include <link.h>

namespace {

using DlcloseFunction = int (*)(void*);

// The next dlclose after this program's own: the sanitizer runtime's, then the C library's.
DlcloseFunction nextDlclose() {
  static const auto next = reinterpret_cast<DlcloseFunction>(dlsym(RTLD_NEXT, "dlclose"));
  return next;
}

}  // namespace

// The C library declares dlclose's handle never null, and a compiler may drop a null test on a
// parameter declared so. This definition is the program's dlclose under a name of its own,
// declared without that promise, so that the test stays: a null handle is handed on as it came
// (to the C library's own dlclose, which does with it what it always did), never read here.
extern "C" int dlcloseKeepingObjectsLoaded(void* handle) __asm__("dlclose");

extern "C" int dlcloseKeepingObjectsLoaded(void* handle) {
  const DlcloseFunction next = nextDlclose();
  link_map* object = nullptr;
  if (handle != nullptr && dlinfo(handle, RTLD_DI_LINKMAP, &object) == 0 && object != nullptr &&
      object->l_name != nullptr && object->l_name[0] != '\0') {
    // RTLD_NOLOAD finds the object already there and loads nothing; RTLD_NODELETE keeps it
    // until the process ends, also after both references are given back.
    if (void* kept = dlopen(object->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) {
      next(kept);
    }
  }
  return next(handle);
}
