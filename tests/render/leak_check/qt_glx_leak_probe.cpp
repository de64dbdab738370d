// A program in which only Qt's own GLX integration touches OpenGL: it shows a window made for
// OpenGL on the X display, as an overlay window is, but makes no context, and closes the display
// again. Qt loads the OpenGL driver to choose the window's visual, and Mesa unloads it when the
// display closes. Then, when asked to, it leaks a block of its own. Run by leak_report_test.cpp
// under the options every program of a sanitizer build has, it shows that the driver's leaks
// are suppressed on this path too, and ours are not.
//
//   mistvale_qt_glx_leak_probe clean   exits 0 once LeakSanitizer found nothing to report
//   mistvale_qt_glx_leak_probe leak    leaks 48 bytes from calloc in leakOnPurpose()
//
// It names on standard error the driver modules loaded while the window was shown, and those of
// them still loaded after the application closed its display. Without an X display it exits
// with 77.
#include <link.h>

#include <QGuiApplication>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kNoDisplay = 77;

// The pointer is dropped on return, so nothing holds the block by the time the leak check
// runs at exit. Not inlined, so that the report names this function.
[[gnu::noinline]] void leakOnPurpose() {
  void* volatile block = std::calloc(1, 48);
  std::memset(block, 0x5a, 48);
}

// The loaded modules of Mesa's OpenGL driver: its DRI modules, its gallium library (newer
// releases) and its GLX vendor library.
std::string loadedDriverModules() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* found) -> int {
        const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        for (const char* driver : {"_dri.so", "libgallium", "libGLX_mesa"}) {
          if (name.find(driver) != std::string::npos) {
            static_cast<std::vector<std::string>*>(found)->push_back(name);
            break;
          }
        }
        return 0;
      },
      &names);
  std::string list;
  for (const std::string& name : names)
    list += (list.empty() ? "" : " ") + name;
  return list.empty() ? "none" : list;
}

}  // namespace

int main(int argc, char** argv) {
  const bool leak = argc > 1 && std::strcmp(argv[1], "leak") == 0;
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') {
    std::fprintf(stderr, "qt_glx_leak_probe: no X display\n");
    return kNoDisplay;
  }
  // Qt's xcb platform with its default GL integration (GLX), whatever the environment says.
  qputenv("QT_QPA_PLATFORM", "xcb");
  qunsetenv("QT_XCB_GL_INTEGRATION");
  std::string whileShown;
  {
    int appArgc = 1;
    QGuiApplication application(appArgc, argv);
    QWindow window;
    window.setSurfaceType(QSurface::OpenGLSurface);
    window.resize(64, 64);
    window.show();
    // Waits for the window manager to map it; a bound, not a measure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!window.isExposed() && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!window.isExposed()) std::fprintf(stderr, "qt_glx_leak_probe: the window was not shown\n");
    whileShown = loadedDriverModules();
  }
  std::fprintf(stderr, "qt_glx_leak_probe: driver loaded by Qt: %s\n", whileShown.c_str());
  std::fprintf(stderr, "qt_glx_leak_probe: driver loaded after the display closed: %s\n",
               loadedDriverModules().c_str());
  if (leak) leakOnPurpose();
  std::fprintf(stderr, "qt_glx_leak_probe: done\n");
  return EXIT_SUCCESS;
}
