#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "core/base/enum_cases.h"

namespace mistvale {

// A notification of the platform's power and sleep services.
enum class PowerEvent {
  // The system is about to sleep.
  willSleep,
  // The system woke from sleep.
  didWake,
  // The displays went to sleep (blanked by power management).
  screensDidSleep,
  // The displays woke.
  screensDidWake,
  // The power-saving mode may have changed; read it again.
  powerModeChanged,
  // The power source may have changed; read it again.
  powerSourceChanged,
};

template <>
struct EnumCases<PowerEvent> {
  static constexpr std::array values{PowerEvent::willSleep,        PowerEvent::didWake,
                                     PowerEvent::screensDidSleep,  PowerEvent::screensDidWake,
                                     PowerEvent::powerModeChanged, PowerEvent::powerSourceChanged};
};

// The case name, for logs.
[[nodiscard]] constexpr std::string_view rawValue(PowerEvent event) {
  switch (event) {
    case PowerEvent::willSleep: return "willSleep";
    case PowerEvent::didWake: return "didWake";
    case PowerEvent::screensDidSleep: return "screensDidSleep";
    case PowerEvent::screensDidWake: return "screensDidWake";
    case PowerEvent::powerModeChanged: return "powerModeChanged";
    case PowerEvent::powerSourceChanged: return "powerSourceChanged";
  }
  return "willSleep";
}

// The kind of source that currently provides power.
enum class PowerSourceKind { acPower, batteryPower, other };

// The platform's power, sleep and power-source services. Used on the main thread only, and
// delivers its events on the main thread.
class PowerEventSource {
public:
  using Handler = std::function<void(PowerEvent)>;

  virtual ~PowerEventSource() = default;

  // Begins delivering events to `handler` on the main thread, replacing any earlier
  // registration. A service that is not available is simply not observed.
  virtual void start(Handler handler) = 0;
  // Stops delivering events and drops the handler; no event arrives after it returns.
  virtual void stop() = 0;

  // Whether the system's power-saving mode is on now.
  [[nodiscard]] virtual bool isLowPowerModeEnabled() const = 0;
  // The kind of source providing power now; absent when the platform has no information.
  [[nodiscard]] virtual std::optional<PowerSourceKind> providingPowerSource() const = 0;
};

}  // namespace mistvale
