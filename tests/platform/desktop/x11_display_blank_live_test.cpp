// Display sleep from the X server's screen saver, and the GL renderer probe, on a desktop of
// the program's own (Xvfb with openbox).

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/desktop/dbus_power_event_source.h"
#include "platform/desktop/gl_renderer_info.h"
#include "qt_test_application.h"
#include "support/log_capture.h"

namespace mistvale {
namespace {

using namespace std::chrono_literals;

TEST(X11DisplayBlank, TheScreenSaverPutsTheDisplaysToSleepOnce) {
  testing::ensureCoreApplication();
  // Set up before the source, so that messages from its construction and start are captured too.
  testing::LogCapture log;
  // Turns the screen saver off first, whatever state the server was in, so that polling begins
  // with the displays awake.
  ASSERT_EQ(std::system("xset s reset"), 0);
  // No buses here: this test is about the X server alone.
  DBusPowerEventSource source(QDBusConnection(QStringLiteral("none")),
                              QDBusConnection(QStringLiteral("none")),
                              std::make_unique<X11DisplayBlankProbe>(),
                              {.displayBlankPollInterval = 20ms, .callTimeout = 200ms});
  std::vector<PowerEvent> events;
  source.start([&](PowerEvent event) { events.push_back(event); });
  // About five polls at 20 ms: displays that are awake from the start must not be reported as a
  // wake.
  testing::processEventsFor(100ms);
  EXPECT_TRUE(events.empty());

  ASSERT_EQ(std::system("xset s activate"), 0);
  ASSERT_TRUE(testing::processEventsUntil([&] { return !events.empty(); }));
  // Several more polls find the displays still blanked. An event stands for a change of state, so
  // the count must stay at one.
  testing::processEventsFor(150ms);
  EXPECT_EQ(events, std::vector<PowerEvent>{PowerEvent::screensDidSleep});

  ASSERT_EQ(std::system("xset s reset"), 0);
  ASSERT_TRUE(testing::processEventsUntil([&] { return events.size() == 2; }));
  testing::processEventsFor(150ms);
  EXPECT_EQ(events,
            (std::vector<PowerEvent>{PowerEvent::screensDidSleep, PowerEvent::screensDidWake}));

  source.stop();
  ASSERT_EQ(std::system("xset s activate"), 0);
  testing::processEventsFor(150ms);
  EXPECT_EQ(events.size(), 2u) << "nothing after stop";
  // Ends the blanking again, so that it does not outlast the test on this display.
  ASSERT_EQ(std::system("xset s reset"), 0);

  // No connection named "none" was opened, so both buses are missing. The source must log that and
  // still report the display events checked above.
  EXPECT_NE(log.text().find("no system bus"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("no session bus"), std::string::npos) << log.text();
}

TEST(GLRendererProbe, XvfbRendersWithMesasSoftwareRasterizer) {
  testing::guiApplication();
  const auto renderer = probeGLRenderer();
  // A display that offers no GL context says nothing about the renderer's name, so the test is
  // skipped instead of failing.
  if (!renderer) GTEST_SKIP() << "no OpenGL context on this display";
  EXPECT_TRUE(isSoftwareRasterizer(*renderer)) << *renderer;
}

}  // namespace
}  // namespace mistvale
