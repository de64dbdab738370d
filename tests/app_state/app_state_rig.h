#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_state/app_state_fakes.h"
#include "core/app/app_state.h"
#include "core/base/clock.h"
#include "support/runtime/manual_executor.h"

namespace mistvale::testing {

// One application state over the fakes, as every application-state test builds it: the journal
// of everything the fakes are asked to do, the platform, the settings store, the system's
// languages and a main thread that runs only when the test says so. A test's harness derives
// from it and adds what is its own; a harness that adds something the state refers to (a clock,
// a login register, a wallpaper environment) releases the state first in its destructor.
struct AppStateRig {
  // The key under which the settings store keeps the settings record.
  static constexpr std::string_view kSettingsKey = "com.mistvale.preferences.v1";
  // This process, as the environment names it.
  static constexpr std::int32_t kProcessID = 4242;
  // The popover's first height cap, unlike the default one so that a test can tell.
  static constexpr double kPopoverMaxHeight = 612;

  // `stored` is the settings record the store holds at first, `bundleDefault` the
  // application's own default language; the system prefers English.
  explicit AppStateRig(std::optional<SnowSettings> stored = std::nullopt,
                       std::optional<std::string> bundleDefault = std::nullopt)
      : platform(journal),
        defaults(journal),
        language([bundleDefault] { return bundleDefault; }, preferred) {
    if (stored) {
      defaults.values[std::string(kSettingsKey)] =
          nlohmann::json::parse(stored->encodeToText().value(), nullptr, false);
    }
  }
  AppStateRig(const AppStateRig&) = delete;
  AppStateRig& operator=(const AppStateRig&) = delete;

  // An environment over the rig with `clock` for the sound cues; a test sets other fields by
  // name.
  AppStateEnvironment environment(const Clock& clock = MonotonicClock::shared()) {
    AppStateEnvironment made = platform.environment(defaults, language, executor, clock);
    made.processID = kProcessID;
    made.defaultPopoverMaxHeight = kPopoverMaxHeight;
    return made;
  }
  // Makes the state, unstarted, from `made` or from environment().
  AppState& make(const AppStateEnvironment& made) {
    state = std::make_unique<AppState>(made);
    return *state;
  }
  AppState& make() { return make(environment()); }

  // The journal lines that begin with `prefix`.
  [[nodiscard]] std::vector<std::string> linesStartingWith(std::string_view prefix) const {
    std::vector<std::string> lines;
    for (const auto& line : journal) {
      if (line.starts_with(prefix)) lines.push_back(line);
    }
    return lines;
  }
  // The journal without the settings store's reads and writes.
  [[nodiscard]] std::vector<std::string> callsBesidesDefaults() const {
    std::vector<std::string> lines;
    for (const auto& line : journal) {
      if (!line.starts_with("defaults.")) lines.push_back(line);
    }
    return lines;
  }
  // The settings record the store holds.
  [[nodiscard]] SnowSettings storedSettings() const {
    return SnowSettings::decode(defaults.values.at(std::string(kSettingsKey))).value();
  }

  // Declared first: work still queued at the end may hold what the state made.
  ManualExecutor executor;
  Journal journal;
  FakePlatform platform;
  FakeUserDefaults defaults;
  FakePreferredLanguages preferred;
  InterfaceLanguage language;
  std::unique_ptr<AppState> state;
};

}  // namespace mistvale::testing
