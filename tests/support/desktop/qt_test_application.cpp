/*
 * Holds at most one Qt application for the process in gApplication and runs its events while tests
 * wait. A request for the GUI application replaces a core one, while a request for the core
 * application accepts whichever exists. The waiting functions alternate short rounds of events
 * with short sleeps until a condition or deadline.
 */
#include "qt_test_application.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <thread>

namespace mistvale::testing {

namespace {

// Qt keeps references to these arguments, so they must outlive the application.
int gArgc = 1;
char gProgramName[] = "mistvale_platform_desktop_tests";
char* gArgv[] = {gProgramName, nullptr};
std::unique_ptr<QCoreApplication> gApplication;

}  // namespace

bool hasDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && display[0] != '\0';
}

QGuiApplication& guiApplication() {
  if (auto* gui = qobject_cast<QGuiApplication*>(gApplication.get())) return *gui;
  // Qt allows one application object at a time, so a core application must go before the GUI one
  // is made.
  gApplication.reset();
  // The tests read the X server through Qt's xcb platform, whatever the environment says.
  qputenv("QT_QPA_PLATFORM", "xcb");
  gApplication = std::make_unique<QGuiApplication>(gArgc, gArgv);
  return *static_cast<QGuiApplication*>(gApplication.get());
}

void ensureCoreApplication() {
  if (gApplication) return;
  if (hasDisplay()) {
    guiApplication();
    return;
  }
  gApplication = std::make_unique<QCoreApplication>(gArgc, gArgv);
}

bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // This returns early when nothing is pending; the sleep keeps the loop from spinning.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void syncQtConnection() {
  const auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) return;
  // The reply comes only after the server handled this connection's earlier requests; its content
  // is freed unread.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void processEventsFor(std::chrono::milliseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void destroyApplication() {
  gApplication.reset();
}

}  // namespace mistvale::testing
