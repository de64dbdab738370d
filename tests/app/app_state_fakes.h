/*
 * Fake services for tests of the application state. The service fakes write the calls they get
 * into one shared journal, so that a test can check the order across services. FakeServiceFactory
 * makes the power, window, gesture, overlay and audio fakes and hands them to the caller; through
 * the plain pointers it keeps, a test reads recorded arguments and fires stored callbacks. The
 * journal is held by reference and must outlive the fakes. Factory settings such as
 * initialPowerState are copied when a service is made, so they have to be set before that.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/state/app_service_factory.h"
#include "app/state/desktop_services.h"
#include "core/localization/preferred_languages_source.h"
#include "core/overlay/overlay_controlling.h"
#include "core/settings/user_defaults.h"
#include "core/sound/winter_audio_backend.h"

namespace mistvale::testing {

// One line per call that the fakes below receive, in the order they arrive.
using Journal = std::vector<std::string>;

// The state is fixed at construction: firing onPowerStateChanged reports a new state to the
// listener, but powerState() goes on returning the first one.
class FakePowerMonitor final : public PowerMonitoring {
public:
  explicit FakePowerMonitor(Journal& journal, SystemPowerState state)
      : journal_(journal), state_(state) {}
  [[nodiscard]] const SystemPowerState& powerState() const override { return state_; }
  void setOnPowerStateChanged(PowerStateCallback callback) override {
    journal_.push_back("power.setOnPowerStateChanged");
    onPowerStateChanged = std::move(callback);
  }
  void start() override { journal_.push_back("power.start"); }
  // Leaves the callback in place, unlike FakeWindowTracker::stop(), so it can still be fired
  // afterwards.
  void stop() override { journal_.push_back("power.stop"); }

  PowerStateCallback onPowerStateChanged;

private:
  Journal& journal_;
  SystemPowerState state_;
};

// A test plays the window system by calling onUpdate, which start() sets and stop() empties.
class FakeWindowTracker final : public WindowTracking {
public:
  explicit FakeWindowTracker(Journal& journal) : journal_(journal) {}
  void start(double primaryScreenHeight, UpdateCallback callback) override {
    // std::to_string() prints six decimals: a height of 900 is journaled as "tracker.start
    // 900.000000".
    journal_.push_back("tracker.start " + std::to_string(primaryScreenHeight));
    onUpdate = std::move(callback);
  }
  void updatePrimaryScreenHeight(double height) override {
    journal_.push_back("tracker.updatePrimaryScreenHeight " + std::to_string(height));
  }
  void refresh() override { journal_.push_back("tracker.refresh"); }
  void setPollInterval(double seconds) override {
    journal_.push_back("tracker.setPollInterval");
    // The journal line leaves the interval out; tests compare it here as a number.
    pollIntervals.push_back(seconds);
  }
  void stop() override {
    journal_.push_back("tracker.stop");
    onUpdate = nullptr;
  }

  UpdateCallback onUpdate;
  std::vector<double> pollIntervals;

private:
  Journal& journal_;
};

// Keeps only the latest power state and window list, but the whole series of applied settings, so
// a test can count the applies and look into each.
class FakeOverlayController final : public OverlayControlling {
public:
  FakeOverlayController(Journal& journal, double primaryScreenHeight)
      : journal_(journal), primaryScreenHeight_(primaryScreenHeight) {}

  void start() override {
    journal_.push_back("overlay.start");
    // True only if all three callbacks were set before start(); one installed later would miss the
    // height reported next.
    callbacksInstalledAtStart =
        onPolicySummaryChanged && onPlayModeChanged && onPrimaryScreenHeightChanged;
    // Reported from within start(), so journal lines that the callback causes come right after
    // "overlay.start".
    if (onPrimaryScreenHeightChanged) onPrimaryScreenHeightChanged(primaryScreenHeight_);
  }
  void shutdown() override { journal_.push_back("overlay.shutdown"); }
  void apply(const SnowSettings& settings) override {
    journal_.push_back("overlay.apply");
    applied.push_back(settings);
  }
  void setResolvedLanguage(ResolvedLanguage language) override {
    journal_.push_back("overlay.setResolvedLanguage " + std::string(rawValue(language)));
  }
  void setCurrentPowerState(const SystemPowerState& state) override {
    journal_.push_back("overlay.setCurrentPowerState");
    powerState = state;
  }
  void setLatestWindows(const std::vector<TrackedWindow>& windows) override {
    journal_.push_back("overlay.setLatestWindows");
    latestWindows = windows;
  }
  void applyRenderState() override { journal_.push_back("overlay.applyRenderState"); }
  void handleActiveSpaceChange() override { journal_.push_back("overlay.handleActiveSpaceChange"); }
  void endPlayModeForPopover() override { journal_.push_back("overlay.endPlayModeForPopover"); }
  void clearSnowmen() override { journal_.push_back("overlay.clearSnowmen"); }
  void clearAllSnow() override { journal_.push_back("overlay.clearAllSnow"); }
  void setStickyPlayMode(bool on) override {
    journal_.push_back(std::string("overlay.setStickyPlayMode ") + (on ? "true" : "false"));
  }
  // Not journaled. The simulation belongs to the test and must live as long as `target` points to
  // it.
  [[nodiscard]] SnowSimulation* targetSimulation() override { return target; }
  void setGestureHUDActive(bool on) override {
    journal_.push_back(std::string("overlay.setGestureHUDActive ") + (on ? "true" : "false"));
  }
  // Journals that an event came, not what it held.
  void handleGestureEvent(const GestureEvent&) override {
    journal_.push_back("overlay.handleGestureEvent");
  }
  void setGestureHandDetected(bool detected) override {
    journal_.push_back(std::string("overlay.setGestureHandDetected ") +
                       (detected ? "true" : "false"));
  }
  [[nodiscard]] double primaryScreenHeight() const override { return primaryScreenHeight_; }

  // Also false while start() has not run; the journal tells the two cases apart.
  bool callbacksInstalledAtStart = false;
  // The scene the screen commands reach; none unless a test gives one.
  SnowSimulation* target = nullptr;
  std::vector<SnowSettings> applied;
  SystemPowerState powerState;
  std::vector<TrackedWindow> latestWindows;

private:
  Journal& journal_;
  double primaryScreenHeight_;
};

// An audio output that records what it is asked to do; its starts fail while `failStarts`.
class FakeAudioBackend final : public WinterAudioBackend {
public:
  FakeAudioBackend(Journal& journal, bool failStarts)
      : journal_(journal), failStarts_(failStarts) {}
  [[nodiscard]] bool isRunning() const override { return running_; }
  // The attempt is journaled even when it fails, so retries can be counted. A failed start leaves
  // running_ as it was.
  Result<void> start() override {
    journal_.push_back("audio.start");
    if (failStarts_) return makeError("FakeAudioBackend: no output");
    running_ = true;
    return {};
  }
  void stop() override {
    journal_.push_back("audio.stop");
    running_ = false;
  }
  // Journaled whether or not the output runs, so a play without a start shows up too.
  void play(WinterSoundEffect effect) override {
    journal_.push_back("audio.play " + std::string(rawValue(effect)));
  }

private:
  Journal& journal_;
  bool failStarts_;
  bool running_ = false;
};

// A gesture engine that journals its start and stop, keeps its stop completions for the test
// to call, and reports what the test tells it to.
class FakeGestureEngine final : public GestureCaptureControlling {
public:
  // The flag is shared with the test and outlives the engine: true from here, false from the
  // destructor on. A test can thus see that the owner destroyed the engine without touching a dead
  // pointer.
  FakeGestureEngine(Journal& journal, std::shared_ptr<bool> alive)
      : journal_(journal), alive_(std::move(alive)) {
    *alive_ = true;
  }
  ~FakeGestureEngine() override { *alive_ = false; }
  void start() override { journal_.push_back("gesture.start"); }
  void stop(std::function<void()> completion) override {
    journal_.push_back("gesture.stop");
    // Only stored, as if the engine were still stopping: the stop finishes when the test calls it,
    // which leaves room to check what happens in between.
    stopCompletions.push_back(std::move(completion));
  }
  // Does nothing while no status callback is set.
  void report(const VisionGestureStatus& status) {
    if (onStatusChanged) onStatusChanged(status);
  }

  std::vector<std::function<void()>> stopCompletions;

private:
  Journal& journal_;
  std::shared_ptr<bool> alive_;
};

// Creates the fakes above, records each creation with its arguments and keeps pointers to
// what it made so that tests can drive the services.
class FakeServiceFactory final : public AppServiceFactory {
public:
  explicit FakeServiceFactory(Journal& journal) : journal_(journal) {}

  std::unique_ptr<PowerMonitoring> makePowerMonitor() override {
    journal_.push_back("makePowerMonitor");
    auto made = std::make_unique<FakePowerMonitor>(journal_, initialPowerState);
    // Taken before ownership moves to the caller. Nothing resets it when the caller destroys the
    // monitor, so it is valid only while the owner keeps it; the same holds for windowTracker and
    // overlayController.
    powerMonitor = made.get();
    return made;
  }
  std::unique_ptr<WindowTracking> makeWindowTracker(std::int32_t excludedPID,
                                                    double pollInterval) override {
    journal_.push_back("makeWindowTracker");
    // The fake tracker has no use for these arguments, so the factory keeps them for the test.
    trackerExcludedPID = excludedPID;
    trackerPollInterval = pollInterval;
    auto made = std::make_unique<FakeWindowTracker>(journal_);
    windowTracker = made.get();
    return made;
  }
  std::unique_ptr<GestureCaptureControlling> makeGestureEngine() override {
    journal_.push_back("makeGestureEngine");
    // An engine made by the test's own function leaves gestureEngine and gestureEngineAlive
    // untouched; they go on describing the last fake.
    if (gestureEngineMaker) return gestureEngineMaker();
    // A new flag for this engine: with a common one, the destructor of an older engine could mark
    // the new one dead.
    gestureEngineAlive = std::make_shared<bool>(false);
    auto made = std::make_unique<FakeGestureEngine>(journal_, gestureEngineAlive);
    gestureEngine = made.get();
    return made;
  }
  std::unique_ptr<OverlayControlling> makeOverlayController(const SnowSettings& settings,
                                                            const SystemPowerState& powerState,
                                                            ResolvedLanguage language) override {
    journal_.push_back("makeOverlayController");
    // Kept as they were at creation; later changes reach the controller through apply() and the
    // setters and are recorded there.
    overlaySettings = settings;
    overlayPowerState = powerState;
    overlayLanguage = language;
    auto made = std::make_unique<FakeOverlayController>(journal_, primaryScreenHeight);
    overlayController = made.get();
    return made;
  }

  // No pointer is kept to the audio output, so tests follow it through the journal.
  std::unique_ptr<WinterAudioBackend> makeAudioBackend() override {
    journal_.push_back("makeAudioBackend");
    return std::make_unique<FakeAudioBackend>(journal_, failAudioStarts);
  }

  SystemPowerState initialPowerState;
  double primaryScreenHeight = 900;
  bool failAudioStarts = false;

  FakePowerMonitor* powerMonitor = nullptr;
  FakeWindowTracker* windowTracker = nullptr;
  FakeOverlayController* overlayController = nullptr;
  // The gesture engine made last, valid while *gestureEngineAlive; a test may have other
  // engines made instead.
  FakeGestureEngine* gestureEngine = nullptr;
  // Starts as a real flag, not null, so it can be read before an engine is made and gives false.
  std::shared_ptr<bool> gestureEngineAlive = std::make_shared<bool>(false);
  std::function<std::unique_ptr<GestureCaptureControlling>()> gestureEngineMaker;
  std::int32_t trackerExcludedPID = 0;
  double trackerPollInterval = 0;
  SnowSettings overlaySettings;
  SystemPowerState overlayPowerState;
  ResolvedLanguage overlayLanguage = ResolvedLanguage::en;

private:
  Journal& journal_;
};

// A settings store in memory. Tests fill or read `values` directly, which leaves no journal line.
class FakeUserDefaults final : public UserDefaults {
public:
  explicit FakeUserDefaults(Journal& journal) : journal_(journal) {}
  std::optional<nlohmann::json> value(std::string_view key) const override {
    journal_.push_back("defaults.value " + std::string(key));
    const auto found = values.find(std::string(key));
    // Absent means that the key is not stored; a stored JSON null comes back as a value.
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  Result<void> setValue(std::string_view key, nlohmann::json value) override {
    journal_.push_back("defaults.setValue " + std::string(key));
    // Checked after the journal line, so a refused write still shows as tried, and before the
    // store changes, so the old value stays.
    if (failWrites) return makeError("FakeUserDefaults: write refused");
    values[std::string(key)] = std::move(value);
    return {};
  }
  // Makes no copy: the journal line with the reason is its only trace. It fails together with
  // setValue().
  Result<void> keepCopyAside(std::string_view reason) override {
    journal_.push_back("defaults.keepCopyAside " + std::string(reason));
    if (failWrites) return makeError("FakeUserDefaults: copy refused");
    return {};
  }

  std::map<std::string, nlohmann::json> values;
  bool failWrites = false;

private:
  Journal& journal_;
};

// A test plays a switch of the active space by calling onChange, which is empty before start() and
// after stop().
class FakeActiveSpaceSource final : public ActiveSpaceSource {
public:
  explicit FakeActiveSpaceSource(Journal& journal) : journal_(journal) {}
  void start(std::function<void()> callback) override {
    journal_.push_back("spaces.start");
    onChange = std::move(callback);
  }
  void stop() override {
    journal_.push_back("spaces.stop");
    onChange = nullptr;
  }
  std::function<void()> onChange;

private:
  Journal& journal_;
};

// Returns the list as it stands at the call, so a test can change `languages` in between. Keeps no
// journal.
class FakePreferredLanguages final : public PreferredLanguagesSource {
public:
  std::vector<std::string> preferredLanguages() const override { return languages; }
  std::vector<std::string> languages{"en-US"};
};

}  // namespace mistvale::testing
