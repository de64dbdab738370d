// Power and sleep from mocked logind, UPower, power-profiles-daemon and screen-saver services
// on a private bus, through the core's monitor, as the application uses them.

#include <gtest/gtest.h>

#include <vector>

#include "core/desktop/power_and_fullscreen_monitor.h"
#include "platform/desktop/dbus_power_event_source.h"
#include "private_dbus.h"
#include "qt_test_application.h"
#include "support/log_capture.h"

namespace mistvale {
namespace {

using namespace std::chrono_literals;
using testing::PrivateDBus;

const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kUPowerPath = QStringLiteral("/org/freedesktop/UPower");

// A private bus, a power source on it (as both buses, without an X server) and the core's
// monitor over it, recording every state it reports.
class DBusPowerLive : public ::testing::Test {
protected:
  // A fatal failure here keeps the test body from running without a bus.
  void SetUp() override { ASSERT_TRUE(bus_.running()) << "dbus-daemon did not start"; }

  // Services mocked before this call are read while the monitor is made, so tests can check
  // powerState() right after it without turning the event loop. The callbacks are set before
  // start() so that no report goes unrecorded.
  void startMonitor() {
    source_ = std::make_unique<DBusPowerEventSource>(
        bus_.connection(), bus_.connection(), nullptr,
        DBusPowerEventSource::Options{.displayBlankPollInterval = 1000ms, .callTimeout = 2000ms});
    monitor_ = std::make_unique<PowerAndFullscreenMonitor>(source_.get());
    monitor_->onPowerStateChanged = [this](const SystemPowerState& state) {
      reports_.push_back(state);
    };
    monitor_->onSystemWake = [this] { ++wakes_; };
    monitor_->start();
  }

  // Waits for the count of reports to reach `count`, then a little longer for any surplus.
  void expectReports(std::size_t count) {
    // The count is the total since reports_ was last cleared, not the number of new reports.
    // Waiting for at least that many lets a surplus end the wait and then fail the exact
    // comparison.
    EXPECT_TRUE(testing::processEventsUntil([&] { return reports_.size() >= count; }));
    testing::processEventsFor(200ms);
    EXPECT_EQ(reports_.size(), count);
  }

  // In logind's signal, true announces the coming sleep and false the wake. Follow it with
  // expectReports, which turns the event loop until the monitor has reacted.
  bool prepareForSleep(bool start) {
    return bus_.emitSignal(QString::fromLatin1(kLogindService), kLogindPath, kLogindManager,
                           QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {start});
  }

  // Destruction runs upwards from the last member: the monitor goes before the source it points
  // to, and the source before the bus. Keep this order.
  PrivateDBus bus_;
  std::unique_ptr<DBusPowerEventSource> source_;
  std::unique_ptr<PowerAndFullscreenMonitor> monitor_;
  std::vector<SystemPowerState> reports_;
  int wakes_ = 0;
};

TEST_F(DBusPowerLive, SystemSleepAndWakeAreReportedOnceEach) {
  ASSERT_TRUE(bus_.startMock({"-t", "logind"}, kLogindService));
  startMonitor();

  ASSERT_TRUE(prepareForSleep(true));
  // A repeated announcement changes nothing, so two signals give one report.
  ASSERT_TRUE(prepareForSleep(true));
  expectReports(1);
  EXPECT_TRUE(reports_.back().isSystemAsleep);

  ASSERT_TRUE(prepareForSleep(false));
  expectReports(2);
  EXPECT_FALSE(reports_.back().isSystemAsleep);
  // Going to sleep does not count as a wake, so the whole cycle gives one.
  EXPECT_EQ(wakes_, 1);
}

TEST_F(DBusPowerLive, BatteryComesFromUPower) {
  // The -p argument gives the mock its properties as JSON, so OnBattery is already true when the
  // monitor first reads it.
  ASSERT_TRUE(bus_.startMock({"-t", "upower", "-p", R"({"OnBattery": true})"}, kUPowerService));
  startMonitor();
  EXPECT_TRUE(monitor_->powerState().isOnBattery) << "read when the monitor is made";

  const QString upower = QString::fromLatin1(kUPowerService);
  ASSERT_TRUE(bus_.setProperty(upower, kUPowerPath, upower, QStringLiteral("OnBattery"), false));
  // The value read at the start was not reported, so the switch to mains power is the first
  // report.
  expectReports(1);
  EXPECT_FALSE(reports_.back().isOnBattery);

  // Setting false again is no change; the following true is, which takes the total from 1 to 2.
  ASSERT_TRUE(bus_.setProperty(upower, kUPowerPath, upower, QStringLiteral("OnBattery"), false));
  ASSERT_TRUE(bus_.setProperty(upower, kUPowerPath, upower, QStringLiteral("OnBattery"), true));
  expectReports(2);
  EXPECT_TRUE(reports_.back().isOnBattery);
}

// The power-profiles daemon as the Debian template has it (its older name), or under its
// newer name as a plain mock object.
struct ProfilesCase {
  const char* service;
  const char* path;
};
constexpr ProfilesCase kProfilesCases[] = {
    {kLegacyPowerProfilesService, "/net/hadess/PowerProfiles"},
    {kPowerProfilesService, "/org/freedesktop/UPower/PowerProfiles"},
};

// The older name uses a ready template, with the profile put into its JSON, as in
// {"ActiveProfile": "balanced"}. The newer one is a bare object whose interface has the same name
// as the service, and its property can be added only once the mock runs.
bool startProfilesMock(PrivateDBus& bus, const ProfilesCase& c, const char* profile) {
  const QString service = QString::fromLatin1(c.service);
  const QString path = QString::fromLatin1(c.path);
  // Comparing through string_view compares the text; two plain char pointers would compare
  // addresses.
  if (std::string_view(c.service) == kLegacyPowerProfilesService) {
    return bus.startMock({"-t", "power_profiles_daemon", "-p",
                          std::string(R"({"ActiveProfile": ")") + profile + "\"}"},
                         service);
  }
  return bus.startMock({c.service, c.path, c.service}, service) &&
         bus.addProperty(service, path, service, QStringLiteral("ActiveProfile"),
                         QString::fromLatin1(profile));
}

TEST_F(DBusPowerLive, LowPowerModeIsThePowerSaverProfileUnderEitherName) {
  for (const auto& c : kProfilesCases) {
    SCOPED_TRACE(c.service);
    // Stops the previous round's daemon so that just one name answers, and clears the reports
    // because expectReports counts from the last clearing.
    bus_.stopMocks();
    reports_.clear();
    ASSERT_TRUE(startProfilesMock(bus_, c, "power-saver"));
    startMonitor();
    EXPECT_TRUE(monitor_->powerState().isLowPowerMode);

    const QString service = QString::fromLatin1(c.service);
    const QString path = QString::fromLatin1(c.path);
    ASSERT_TRUE(bus_.setProperty(service, path, service, QStringLiteral("ActiveProfile"),
                                 QStringLiteral("balanced")));
    expectReports(1);
    EXPECT_FALSE(reports_.back().isLowPowerMode);
    // From balanced to performance the low-power flag stays false, so these two changes together
    // add one report.
    ASSERT_TRUE(bus_.setProperty(service, path, service, QStringLiteral("ActiveProfile"),
                                 QStringLiteral("performance")));
    ASSERT_TRUE(bus_.setProperty(service, path, service, QStringLiteral("ActiveProfile"),
                                 QStringLiteral("power-saver")));
    expectReports(2);
    EXPECT_TRUE(reports_.back().isLowPowerMode);
    // The monitor holds a plain pointer to the source, so it goes first. Without these resets the
    // next startMonitor() would replace the source while the old monitor still pointed to it.
    monitor_.reset();
    source_.reset();
  }
}

TEST_F(DBusPowerLive, OneProfileChangeUnderBothNamesIsReportedOnce) {
  for (const auto& c : kProfilesCases)
    ASSERT_TRUE(startProfilesMock(bus_, c, "balanced"));
  startMonitor();
  EXPECT_FALSE(monitor_->powerState().isLowPowerMode);
  // The first service to switch turns low-power mode on; the second then leaves the state as it
  // is, so the total stays at 1.
  for (const auto& c : kProfilesCases) {
    const QString service = QString::fromLatin1(c.service);
    ASSERT_TRUE(bus_.setProperty(service, QString::fromLatin1(c.path), service,
                                 QStringLiteral("ActiveProfile"), QStringLiteral("power-saver")));
  }
  expectReports(1);
  EXPECT_TRUE(reports_.back().isLowPowerMode);
}

TEST_F(DBusPowerLive, ScreenSaversPutTheDisplaysToSleep) {
  const QString freedesktop = QString::fromLatin1(kFreedesktopScreenSaverService);
  const QString freedesktopPath = QStringLiteral("/org/freedesktop/ScreenSaver");
  const QString gnome = QString::fromLatin1(kGnomeScreenSaverService);
  const QString gnomePath = QStringLiteral("/org/gnome/ScreenSaver");
  // Without a template the mock takes the service name, object path and interface in that order.
  // It needs no methods here, as the test sends its signals through the bus.
  ASSERT_TRUE(bus_.startMock({kFreedesktopScreenSaverService, "/org/freedesktop/ScreenSaver",
                              kFreedesktopScreenSaverService},
                             freedesktop));
  ASSERT_TRUE(bus_.startMock({"-t", "gnome_screensaver"}, gnome));
  startMonitor();

  const QString activeChanged = QStringLiteral("ActiveChanged");
  ASSERT_TRUE(bus_.emitSignal(freedesktop, freedesktopPath, freedesktop, activeChanged,
                              QStringLiteral("b"), {true}));
  expectReports(1);
  EXPECT_TRUE(reports_.back().isDisplayAsleep);
  // A screen saver sets the display flag alone and leaves the system flag as it was.
  EXPECT_FALSE(reports_.back().isSystemAsleep);

  ASSERT_TRUE(bus_.emitSignal(freedesktop, freedesktopPath, freedesktop, activeChanged,
                              QStringLiteral("b"), {false}));
  expectReports(2);
  EXPECT_FALSE(reports_.back().isDisplayAsleep);
  // Displays coming back also raise onSystemWake, so this counts one wake although the system
  // never slept.
  EXPECT_EQ(wakes_, 1);

  // The other screen saver is heard as well, and this report adds to the same total.
  ASSERT_TRUE(bus_.emitSignal(gnome, gnomePath, gnome, activeChanged, QStringLiteral("b"), {true}));
  expectReports(3);
  EXPECT_TRUE(reports_.back().isDisplayAsleep);
}

TEST_F(DBusPowerLive, MissingServicesKeepTheInitialStateLogOnceAndAreReadWhenTheyAppear) {
  testing::LogCapture log;
  startMonitor();
  EXPECT_EQ(monitor_->powerState(), SystemPowerState{});
  // One message for each kind of service: the two power-profiles names share one, and so do the
  // two screen savers. They are counted before the event loop turns, so they must be logged during
  // startMonitor().
  EXPECT_EQ(log.count(), 4u) << log.text();
  for (const char* missing : {"UPower does not answer", "power-profiles-daemon does not answer",
                              "logind is not running", "no screen saver"}) {
    EXPECT_NE(log.text().find(missing), std::string::npos) << missing << " in\n" << log.text();
  }
  testing::processEventsFor(200ms);
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(log.count(), 4u) << "starting logs nothing more:\n" << log.text();

  // UPower starts after the monitor does, so this report depends on the source noticing the new
  // name on the bus and then reading its property.
  ASSERT_TRUE(bus_.startMock({"-t", "upower", "-p", R"({"OnBattery": true})"}, kUPowerService));
  expectReports(1);
  EXPECT_TRUE(reports_.back().isOnBattery);
}

TEST(DBusPowerWithoutBus, KeepsTheInitialStateAndLogsOnce) {
  // This test has no private bus fixture, so it makes sure of the Qt application that the event
  // processing below needs.
  testing::ensureCoreApplication();
  testing::LogCapture log;
  // A QDBusConnection made from a name that was never connected is a valid object without a
  // connection, which is how a missing bus looks to the source.
  DBusPowerEventSource source(QDBusConnection(QStringLiteral("none")),
                              QDBusConnection(QStringLiteral("none")), nullptr, {});
  PowerAndFullscreenMonitor monitor(&source);
  int reports = 0;
  monitor.onPowerStateChanged = [&](const SystemPowerState&) { ++reports; };
  monitor.start();
  // Stopping and starting again must not repeat the messages; the count of 2 below covers both
  // starts.
  monitor.stop();
  monitor.start();
  testing::processEventsFor(100ms);
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(monitor.powerState(), SystemPowerState{});
  EXPECT_FALSE(source.providingPowerSource());
  EXPECT_EQ(log.count(), 2u) << log.text();
  EXPECT_NE(log.text().find("no system bus"), std::string::npos) << log.text();
}

}  // namespace
}  // namespace mistvale
