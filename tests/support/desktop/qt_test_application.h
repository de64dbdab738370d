#pragma once

#include <chrono>
#include <functional>

class QGuiApplication;

namespace mistvale::testing {

// Whether an X display is there to test against ($DISPLAY set).
[[nodiscard]] bool hasDisplay();

// The process's QGuiApplication, created on first use (so that a test can prepare the X server
// before Qt reads its screens), destroyed when the test program ends. Needs a display.
QGuiApplication& guiApplication();

// The process's Qt application for tests without a display: the GUI one when it exists or
// a display is there, else a QCoreApplication.
void ensureCoreApplication();

// Runs Qt's event loop until `done` holds or `limit` passed; returns whether it held. The
// limit only bounds a broken run, it is never what a test asserts.
bool processEventsUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds limit = std::chrono::seconds(10));

// Runs Qt's event loop for `duration`, so that events that should not come have the chance.
void processEventsFor(std::chrono::milliseconds duration);

// Waits until the X server has handled every request Qt's own connection sent. The server
// orders requests only within one connection: a test client's query made before this may be
// answered before a change Qt has already written.
void syncQtConnection();

// Ends the application created by the functions above; called once by the test main.
void destroyApplication();

}  // namespace mistvale::testing
