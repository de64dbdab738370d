// Following the compositing manager on a desktop of the test's own: picom starting, ending
// and being killed, and the X server itself going away.

#include <gtest/gtest.h>
#include <signal.h>

#include <QGuiApplication>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "child_process.h"
#include "platform/overlay/compositor_watcher.h"
#include "private_x_server.h"
#include "qt_test_application.h"
#include "support/log_capture.h"

namespace mistvale {
namespace {

using testing::ChildProcess;
using testing::processEventsUntil;

// picom with the plain XRender backend and nothing animated.
std::optional<ChildProcess> startCompositor(const std::string& displayName = {}) {
  // With no display name the map stays empty, so no DISPLAY of the test's choosing is passed on.
  std::map<std::string, std::string> environment;
  if (!displayName.empty()) environment["DISPLAY"] = displayName;
  // Reading an empty configuration keeps the user's own picom settings out of the run.
  return ChildProcess::start({"picom", "--backend", "xrender", "--config", "/dev/null"},
                             environment);
}

// Watches the test desktop's default display and records each reported change. The desktop must
// have no compositor of its own, or the expected true-then-false sequence could not come about.
class CompositorWatcherLive : public ::testing::Test {
protected:
  void SetUp() override {
    testing::ensureCoreApplication();
    // The fixture object is built before SetUp runs, so the optional holds the watcher back until
    // the application exists.
    watcher_.emplace();
    QObject::connect(&*watcher_, &CompositorWatcher::compositingChanged,
                     [this](bool compositing) { reports_.push_back(compositing); });
  }

  std::optional<CompositorWatcher> watcher_;
  // Kept in order and compared whole, so a repeated report such as true, true, false fails a test
  // just as a missing one does.
  std::vector<bool> reports_;
};

TEST_F(CompositorWatcherLive, FollowsACompositorThatStartsAndEnds) {
  EXPECT_FALSE(watcher_->isCompositing()) << "the desktop starts without a compositor";

  auto compositor = startCompositor();
  ASSERT_TRUE(compositor);
  EXPECT_TRUE(processEventsUntil([&] { return watcher_->isCompositing(); }));

  compositor->terminate();
  EXPECT_TRUE(processEventsUntil([&] { return !watcher_->isCompositing(); }));
  EXPECT_EQ(reports_, (std::vector<bool>{true, false}));
}

TEST_F(CompositorWatcherLive, ACompositorKilledWithoutCleanupEndsCompositing) {
  auto compositor = startCompositor();
  ASSERT_TRUE(compositor);
  // The kill has to wait for this: picom killed before it was noticed would leave reports_ empty.
  ASSERT_TRUE(processEventsUntil([&] { return watcher_->isCompositing(); }));

  ::kill(compositor->pid(), SIGKILL);
  // SIGKILL cannot be caught, so picom gives nothing back itself; the X server drops what it held
  // when its connection closes.
  EXPECT_TRUE(processEventsUntil([&] { return !watcher_->isCompositing(); }));
  EXPECT_EQ(reports_, (std::vector<bool>{true, false}));
}

TEST_F(CompositorWatcherLive, SeesACompositorThatRanBeforeIt) {
  auto compositor = startCompositor();
  ASSERT_TRUE(compositor);
  // The fixture's watcher serves here only to tell when picom is up.
  ASSERT_TRUE(processEventsUntil([&] { return watcher_->isCompositing(); }));

  CompositorWatcher later;
  // No events are processed after construction, so the constructor itself must have found the
  // running compositor.
  EXPECT_TRUE(later.isCompositing());
}

TEST(CompositorWatcherServer, AServerThatGoesAwayEndsCompositingAndIsLoggedOnce) {
  testing::ensureCoreApplication();
  testing::PrivateXServer server;
  ASSERT_TRUE(server.running());
  auto compositor = startCompositor(server.displayName());
  ASSERT_TRUE(compositor);

  testing::LogCapture log;
  CompositorWatcher watcher(server.displayName());
  std::vector<bool> reports;
  QObject::connect(&watcher, &CompositorWatcher::compositingChanged,
                   [&](bool compositing) { reports.push_back(compositing); });
  ASSERT_TRUE(processEventsUntil([&] { return watcher.isCompositing(); }));

  ASSERT_TRUE(server.kill());
  EXPECT_TRUE(processEventsUntil([&] { return !watcher.isWatching(); }));
  EXPECT_FALSE(watcher.isCompositing());
  EXPECT_EQ(reports, (std::vector<bool>{true, false}));
  // Leaves time for a second log line to turn up before the count is taken.
  testing::processEventsFor(std::chrono::milliseconds(50));
  EXPECT_EQ(log.count(), 1u) << log.text();
  EXPECT_NE(log.text().find("CompositorWatcher: lost the connection to the X server"),
            std::string::npos);
}

// A server at its client limit turns the watcher away: it says so once, and once slots are
// free it connects on its own and sees the compositor that started meanwhile.
TEST(CompositorWatcherServer, ConnectsOnceTheServerHasRoomAgain) {
  testing::ensureCoreApplication();
  testing::PrivateXServer server(testing::XServerOptions{.maxClients = 64});
  ASSERT_TRUE(server.running());
  // Every slot the server has left goes to connections of the test's own.
  std::vector<XcbConnection> occupants;
  for (;;) {
    xcb_connection_t* raw = xcb_connect(server.displayName().c_str(), nullptr);
    // xcb_connect reports failure through the returned connection's error state, and even a failed
    // connection has to be disconnected.
    const bool refused = xcb_connection_has_error(raw) != 0;
    xcb_disconnect(raw);
    if (refused) break;
    // The probe has given its slot back by now, and this connection takes it and keeps it.
    auto held = XcbConnection::connect(server.displayName());
    ASSERT_TRUE(held) << held.error().message;
    occupants.push_back(std::move(*held));
    // Ends the loop if the server never refuses: at most 63 connections are held before the test
    // fails.
    ASSERT_LT(occupants.size(), 64u);
  }

  testing::LogCapture log;
  CompositorWatcher watcher(server.displayName());
  EXPECT_FALSE(watcher.isWatching());
  // Long enough for further attempts while the server is still full; these must add no log lines.
  testing::processEventsFor(std::chrono::seconds(2));
  EXPECT_EQ(log.count(), 1u) << "a refused attempt is logged once:\n" << log.text();

  // Slots must be freed before picom starts, since it is a client of the same server and needs one
  // too.
  occupants.clear();
  auto compositor = startCompositor(server.displayName());
  ASSERT_TRUE(compositor);
  EXPECT_TRUE(processEventsUntil([&] { return watcher.isCompositing(); }));
  EXPECT_TRUE(watcher.isWatching());
  EXPECT_NE(log.text().find("connected to the X server again"), std::string::npos) << log.text();
}

TEST(CompositorWatcherServer, EachXScreenHasItsOwnCompositor) {
  testing::ensureCoreApplication();
  testing::PrivateXServer server(testing::XServerOptions{.screens = {{320, 240}, {320, 240}}});
  ASSERT_TRUE(server.running());
  auto compositor = startCompositor(server.displayName() + ".1");
  ASSERT_TRUE(compositor);

  CompositorWatcher second(server.displayName(), 1);
  // Waiting here first gives the check on screen 0 its meaning: before picom is up, that screen
  // would show no compositing in any case.
  ASSERT_TRUE(processEventsUntil([&] { return second.isCompositing(); }));
  CompositorWatcher first(server.displayName(), 0);
  CompositorWatcher byName(server.displayName() + ".1");
  EXPECT_FALSE(first.isCompositing());
  EXPECT_TRUE(byName.isCompositing()) << "the display name's screen is watched by default";
}

TEST(CompositorWatcherServer, NoServerMeansNoCompositingAndOneLogLine) {
  testing::ensureCoreApplication();
  testing::LogCapture log;
  CompositorWatcher watcher(":9999");
  EXPECT_FALSE(watcher.isCompositing());
  EXPECT_FALSE(watcher.isWatching());
  EXPECT_EQ(log.count(), 1u) << log.text();
  EXPECT_NE(log.text().find("CompositorWatcher: cannot connect to the X server"),
            std::string::npos);
}

}  // namespace
}  // namespace mistvale
