#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app/app_state.h"
#include "core/desktop/active_space_source.h"
#include "core/desktop/power_event_source.h"
#include "core/desktop/window_list_source.h"
#include "core/desktop/window_tracker.h"
#include "core/localization/preferred_languages_source.h"
#include "core/overlay/overlay_controlling.h"
#include "core/settings/user_defaults.h"
#include "core/sound/winter_audio_backend.h"

namespace mistvale::testing {

// One line per call that the fakes below receive, in the order they arrive. A hook may look at
// the services before each line is added.
class Journal : public std::vector<std::string> {
public:
  void push_back(std::string line) {
    if (beforeEachLine) beforeEachLine();
    std::vector<std::string>::push_back(std::move(line));
  }

  std::function<void()> beforeEachLine;
};

class FakeOverlayController final : public OverlayControlling {
public:
  FakeOverlayController(Journal& journal, double primaryScreenHeight)
      : journal_(journal), primaryScreenHeight_(primaryScreenHeight) {}

  void start() override {
    journal_.push_back("overlay.start");
    callbacksInstalledAtStart =
        onPolicySummaryChanged && onPlayModeChanged && onPrimaryScreenHeightChanged;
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
  void applyPowerState(const SystemPowerState& state) override {
    journal_.push_back("overlay.applyPowerState");
    powerState = state;
  }
  void applyWindows(const std::vector<TrackedWindow>& windows) override {
    journal_.push_back("overlay.applyWindows");
    latestWindows = windows;
  }
  void handleActiveSpaceChange() override { journal_.push_back("overlay.handleActiveSpaceChange"); }
  void endPlayModeForPopover() override { journal_.push_back("overlay.endPlayModeForPopover"); }
  void clearSnowmen() override { journal_.push_back("overlay.clearSnowmen"); }
  void clearAllSnow() override { journal_.push_back("overlay.clearAllSnow"); }
  void buildSnowman() override { journal_.push_back("overlay.buildSnowman"); }
  void summonSnowcat() override { journal_.push_back("overlay.summonSnowcat"); }
  void summonSanta() override { journal_.push_back("overlay.summonSanta"); }
  void setStickyPlayMode(bool on) override {
    journal_.push_back(std::string("overlay.setStickyPlayMode ") + (on ? "true" : "false"));
  }
  void setGestureHUDActive(bool on) override {
    journal_.push_back(std::string("overlay.setGestureHUDActive ") + (on ? "true" : "false"));
  }
  void handleGestureEvent(const GestureEvent&) override {
    journal_.push_back("overlay.handleGestureEvent");
  }
  void setGestureHandDetected(bool detected) override {
    journal_.push_back(std::string("overlay.setGestureHandDetected ") +
                       (detected ? "true" : "false"));
  }
  [[nodiscard]] double primaryScreenHeight() const override { return primaryScreenHeight_; }

  bool callbacksInstalledAtStart = false;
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
  FakeGestureEngine(Journal& journal, std::shared_ptr<bool> alive)
      : journal_(journal), alive_(std::move(alive)) {
    *alive_ = true;
  }
  ~FakeGestureEngine() override { *alive_ = false; }
  void start() override { journal_.push_back("gesture.start"); }
  void stop(std::function<void()> completion) override {
    journal_.push_back("gesture.stop");
    stopCompletions.push_back(std::move(completion));
  }
  void report(const VisionGestureStatus& status) {
    if (onStatusChanged) onStatusChanged(status);
  }

  std::vector<std::function<void()>> stopCompletions;

private:
  Journal& journal_;
  std::shared_ptr<bool> alive_;
};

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

// The power service as a test drives it: it journals its start and stop and every read of the
// power mode and the power source, and delivers the events that the test sends while started.
class FakePowerEventSource final : public PowerEventSource {
public:
  explicit FakePowerEventSource(Journal& journal) : journal_(journal) {}
  void start(Handler handler) override {
    journal_.push_back("power.start");
    handler_ = std::move(handler);
  }
  void stop() override {
    journal_.push_back("power.stop");
    handler_ = nullptr;
  }
  [[nodiscard]] bool isLowPowerModeEnabled() const override {
    journal_.push_back("power.isLowPowerModeEnabled");
    return lowPowerMode;
  }
  [[nodiscard]] std::optional<PowerSourceKind> providingPowerSource() const override {
    journal_.push_back("power.providingPowerSource");
    return powerSource;
  }

  // Delivers `event` as the platform does, when started.
  void send(PowerEvent event) {
    if (handler_) handler_(event);
  }

  bool lowPowerMode = false;
  std::optional<PowerSourceKind> powerSource = PowerSourceKind::acPower;

private:
  Journal& journal_;
  Handler handler_;
};

// The window list as a test sets it, read on the window tracker's worker thread. It lists no
// window until a test says otherwise, and an empty list is never delivered, so the tracker's
// timer adds nothing to what a test sees.
class FakeWindowListSource final : public WindowListSource {
public:
  Result<std::vector<WindowListEntry>> copyWindowList() override {
    std::lock_guard lock(mutex_);
    ++reads_;
    return entries_;
  }
  void setEntries(std::vector<WindowListEntry> entries) {
    std::lock_guard lock(mutex_);
    entries_ = std::move(entries);
  }
  [[nodiscard]] int reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }

private:
  mutable std::mutex mutex_;
  std::vector<WindowListEntry> entries_;
  int reads_ = 0;
};

// The platform under an application state: the desktop's sources that the state's own power
// monitor and window tracker read, the active-desktop source, and the makers of the platform
// services, which make the fakes above, journal each creation with its arguments and keep
// pointers to what they made so that tests can drive it.
class FakePlatform {
public:
  explicit FakePlatform(Journal& journal)
      : powerEvents(journal), spaces(journal), journal_(journal) {
    journal_.beforeEachLine = [this] { noteTrackerStop(); };
  }
  ~FakePlatform() { journal_.beforeEachLine = nullptr; }
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  // An environment over this platform with the given settings store, language, main thread
  // and clock; a test sets the other fields by name.
  AppStateEnvironment environment(UserDefaults& defaults, const InterfaceLanguage& language,
                                  Executor& mainExecutor,
                                  const Clock& clock = MonotonicClock::shared()) {
    return AppStateEnvironment{
        .defaults = defaults,
        .language = language,
        .mainExecutor = mainExecutor,
        .powerEvents = &powerEvents,
        .windowList = windowList,
        .activeSpaces = spaces,
        .makeOverlayController =
            [this](const SnowSettings& settings, const SystemPowerState& powerState,
                   ResolvedLanguage resolvedLanguage) {
              return makeOverlayController(settings, powerState, resolvedLanguage);
            },
        .makeGestureEngine = [this] { return makeGestureEngine(); },
        .makeAudioBackend = [this] { return makeAudioBackend(); },
        .clock = clock,
    };
  }

  // Puts "tracker.stop" in the journal before the first line that is added after `tracker`
  // stopped polling, and then forgets it: the place of the tracker's stop among the calls that
  // the other services receive. `tracker` must outlive that moment.
  void watchTrackerStop(WindowTracker& tracker) { watchedTracker_ = &tracker; }

  FakePowerEventSource powerEvents;
  FakeWindowListSource windowList;
  FakeActiveSpaceSource spaces;

  double primaryScreenHeight = 900;
  bool failAudioStarts = false;

  FakeOverlayController* overlayController = nullptr;
  // The gesture engine made last, valid while *gestureEngineAlive; a test may have other
  // engines made instead.
  FakeGestureEngine* gestureEngine = nullptr;
  std::shared_ptr<bool> gestureEngineAlive = std::make_shared<bool>(false);
  std::function<std::unique_ptr<GestureCaptureControlling>()> gestureEngineMaker;
  SnowSettings overlaySettings;
  SystemPowerState overlayPowerState;
  ResolvedLanguage overlayLanguage = ResolvedLanguage::en;

private:
  std::unique_ptr<OverlayControlling> makeOverlayController(const SnowSettings& settings,
                                                            const SystemPowerState& powerState,
                                                            ResolvedLanguage language) {
    journal_.push_back("makeOverlayController");
    overlaySettings = settings;
    overlayPowerState = powerState;
    overlayLanguage = language;
    auto made = std::make_unique<FakeOverlayController>(journal_, primaryScreenHeight);
    overlayController = made.get();
    return made;
  }
  std::unique_ptr<GestureCaptureControlling> makeGestureEngine() {
    journal_.push_back("makeGestureEngine");
    if (gestureEngineMaker) return gestureEngineMaker();
    gestureEngineAlive = std::make_shared<bool>(false);
    auto made = std::make_unique<FakeGestureEngine>(journal_, gestureEngineAlive);
    gestureEngine = made.get();
    return made;
  }
  std::unique_ptr<WinterAudioBackend> makeAudioBackend() {
    journal_.push_back("makeAudioBackend");
    return std::make_unique<FakeAudioBackend>(journal_, failAudioStarts);
  }
  void noteTrackerStop() {
    if (watchedTracker_ == nullptr || watchedTracker_->status().isRunning) return;
    watchedTracker_ = nullptr;
    journal_.push_back("tracker.stop");
  }

  Journal& journal_;
  WindowTracker* watchedTracker_ = nullptr;
};

class FakeUserDefaults final : public UserDefaults {
public:
  explicit FakeUserDefaults(Journal& journal) : journal_(journal) {}
  std::optional<nlohmann::json> value(std::string_view key) const override {
    journal_.push_back("defaults.value " + std::string(key));
    const auto found = values.find(std::string(key));
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  Result<void> setValue(std::string_view key, nlohmann::json value) override {
    journal_.push_back("defaults.setValue " + std::string(key));
    if (failWrites) return makeError("FakeUserDefaults: write refused");
    values[std::string(key)] = std::move(value);
    return {};
  }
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

class FakePreferredLanguages final : public PreferredLanguagesSource {
public:
  std::vector<std::string> preferredLanguages() const override { return languages; }
  std::vector<std::string> languages{"en-US"};
};

}  // namespace mistvale::testing
