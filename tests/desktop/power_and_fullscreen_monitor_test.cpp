/*
 * Feeds power events by hand into a PowerAndFullscreenMonitor and checks which of them produce a
 * state report, a wake call or neither. The fixture hooks up both callbacks and starts the monitor
 * before each of its tests, so a test sends events and reads what was recorded. The remaining
 * tests build their own monitor to look at its initial state, a null source and destruction.
 */
#include "core/desktop/power_and_fullscreen_monitor.h"

#include <gtest/gtest.h>

#include <vector>

namespace mistvale {
namespace {

// Stands in for the platform: start keeps the monitor's handler and send calls it directly, so a
// test can check results right after sending.
class FakePowerSource final : public PowerEventSource {
public:
  void start(Handler h) override {
    ++startCount;
    handler = std::move(h);
  }
  void stop() override {
    ++stopCount;
    // With the handler gone, send does nothing after stop, so a test of late events must keep its
    // own copy.
    handler = nullptr;
  }
  [[nodiscard]] bool isLowPowerModeEnabled() const override { return lowPowerMode; }
  [[nodiscard]] std::optional<PowerSourceKind> providingPowerSource() const override {
    return powerSource;
  }

  // Delivers an event as the platform would, while started.
  void send(PowerEvent event) {
    if (handler) handler(event);
  }

  Handler handler;
  int startCount = 0;
  int stopCount = 0;
  bool lowPowerMode = false;
  // Mains power with low power mode off gives a default SystemPowerState, so a first report
  // differs from it just by what the test changed.
  std::optional<PowerSourceKind> powerSource = PowerSourceKind::acPower;
};

class PowerAndFullscreenMonitorTest : public ::testing::Test {
protected:
  void SetUp() override {
    monitor.onPowerStateChanged = [this](const SystemPowerState& s) { reports.push_back(s); };
    monitor.onSystemWake = [this] { ++wakes; };
    monitor.start();
  }

  // Declared before the monitor so that it is destroyed after it; the monitor's destructor still
  // calls stop on its source.
  FakePowerSource source;
  PowerAndFullscreenMonitor monitor{&source};
  std::vector<SystemPowerState> reports;
  int wakes = 0;
};

TEST_F(PowerAndFullscreenMonitorTest, SleepIsReportedOnce) {
  source.send(PowerEvent::willSleep);
  // The sleep flag is already set, so the state stays equal and no second report follows.
  source.send(PowerEvent::willSleep);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], SystemPowerState{.isSystemAsleep = true});
  EXPECT_EQ(monitor.powerState(), reports[0]);
}

TEST_F(PowerAndFullscreenMonitorTest, WakeWithoutSleepStillCallsWake) {
  // Wake calls follow the event, not a state change: both sleep flags are already false, so there
  // are two wakes and no report.
  source.send(PowerEvent::didWake);
  source.send(PowerEvent::screensDidWake);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(wakes, 2);
}

TEST_F(PowerAndFullscreenMonitorTest, DidWakeClearsBothFlagsInOneReport) {
  source.send(PowerEvent::willSleep);
  source.send(PowerEvent::screensDidSleep);
  // Both flags go from true to false together. Clearing them one by one would give four reports
  // instead of three.
  source.send(PowerEvent::didWake);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[1], (SystemPowerState{.isSystemAsleep = true, .isDisplayAsleep = true}));
  EXPECT_EQ(reports[2], SystemPowerState());
  EXPECT_EQ(wakes, 1);
}

TEST_F(PowerAndFullscreenMonitorTest, ScreensDidWakeClearsOnlyTheDisplayFlag) {
  source.send(PowerEvent::willSleep);
  source.send(PowerEvent::screensDidSleep);
  // The system still counts as asleep here, yet the wake callback runs.
  source.send(PowerEvent::screensDidWake);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[2], SystemPowerState{.isSystemAsleep = true});
  EXPECT_EQ(wakes, 1);
}

TEST_F(PowerAndFullscreenMonitorTest, PowerModeIsReadAgainOnItsEvent) {
  // The event carries no value; the monitor asks the source again and still finds false, so
  // nothing is reported.
  source.send(PowerEvent::powerModeChanged);
  EXPECT_TRUE(reports.empty());
  source.lowPowerMode = true;
  source.send(PowerEvent::powerModeChanged);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].isLowPowerMode);
}

TEST_F(PowerAndFullscreenMonitorTest, PowerSourceIsReadAgainOnItsEvent) {
  source.powerSource = PowerSourceKind::batteryPower;
  source.send(PowerEvent::powerSourceChanged);
  source.send(PowerEvent::powerSourceChanged);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].isOnBattery);
  // An unknown source counts as not on battery, so the flag falls from true to false and a second
  // report is due.
  source.powerSource = std::nullopt;
  source.send(PowerEvent::powerSourceChanged);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_FALSE(reports[1].isOnBattery);
}

TEST_F(PowerAndFullscreenMonitorTest, StartingTwiceRegistersOnce) {
  // SetUp already started the monitor, so this start first stops the source and then registers
  // again. In the other order the fake would end up without a handler and the event below would be
  // lost.
  monitor.start();
  EXPECT_EQ(source.startCount, 2);
  EXPECT_EQ(source.stopCount, 1);
  source.send(PowerEvent::willSleep);
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(PowerAndFullscreenMonitorTest, NothingChangesAfterStop) {
  monitor.stop();
  EXPECT_EQ(source.stopCount, 1);
  source.send(PowerEvent::willSleep);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(monitor.powerState(), SystemPowerState());
  // A last event a source delivers while stopping is ignored too.
  monitor.start();
  // Copied while started, because stop clears the fake's own handler. Calling the copy afterwards
  // shows that the monitor itself drops late events.
  PowerEventSource::Handler late = source.handler;
  monitor.stop();
  late(PowerEvent::willSleep);
  EXPECT_TRUE(reports.empty());
}

TEST(PowerAndFullscreenMonitor, InitialStateComesFromTheSource) {
  FakePowerSource source;
  source.lowPowerMode = true;
  source.powerSource = PowerSourceKind::batteryPower;
  // The constructor reads both values, so the state is right without start being called.
  const PowerAndFullscreenMonitor monitor(&source);
  EXPECT_EQ(monitor.powerState(), (SystemPowerState{.isLowPowerMode = true, .isOnBattery = true}));
  EXPECT_EQ(source.startCount, 0);
}

TEST(PowerAndFullscreenMonitor, OnlyBatteryPowerMeansOnBattery) {
  FakePowerSource source;
  struct Case {
    const char* name;
    std::optional<PowerSourceKind> kind;
    bool onBattery;
  };
  const Case cases[] = {{"battery", PowerSourceKind::batteryPower, true},
                        {"mains", PowerSourceKind::acPower, false},
                        {"other", PowerSourceKind::other, false},
                        {"no information", std::nullopt, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    source.powerSource = c.kind;
    EXPECT_EQ(PowerAndFullscreenMonitor::readIsOnBattery(&source), c.onBattery);
  }
  EXPECT_FALSE(PowerAndFullscreenMonitor::readIsOnBattery(nullptr));
}

TEST(PowerAndFullscreenMonitor, WithoutSourceKeepsItsInitialState) {
  // A null source is allowed: starting, stopping and both re-reads leave the default state alone
  // and report nothing.
  PowerAndFullscreenMonitor monitor(nullptr);
  int reports = 0;
  monitor.onPowerStateChanged = [&](const SystemPowerState&) { ++reports; };
  monitor.start();
  monitor.handlePowerModeChange();
  monitor.handlePowerSourceChange();
  monitor.stop();
  EXPECT_EQ(monitor.powerState(), SystemPowerState());
  EXPECT_EQ(reports, 0);
}

TEST(PowerAndFullscreenMonitor, DestructionStopsTheSource) {
  FakePowerSource source;
  {
    PowerAndFullscreenMonitor monitor(&source);
    monitor.start();
  }
  // No explicit stop was made, so this one call comes from the destructor at the end of the inner
  // scope.
  EXPECT_EQ(source.stopCount, 1);
  EXPECT_FALSE(source.handler);
}

}  // namespace
}  // namespace mistvale
