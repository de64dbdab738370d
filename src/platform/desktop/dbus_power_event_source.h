#pragma once

#include <QDBusConnection>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "core/desktop/power_event_source.h"
#include "platform/desktop/x11_display_blank_probe.h"

class QDBusServiceWatcher;
class QTimer;

namespace mistvale {

class DBusSignalRelay;

// Power and sleep on a Linux desktop, from the services that announce them on D-Bus:
// - logind's PrepareForSleep: the system going to sleep (true) and waking (false);
// - UPower's OnBattery: the power source;
// - power-profiles-daemon's ActiveProfile, "power-saver" being Low Power Mode, under either
//   bus name the daemon is known by;
// - the session's screen saver (freedesktop or GNOME) going active, and the X server
//   blanking its monitors (screen saver or DPMS, polled): display sleep.
// A missing bus or service is logged once; its part of the state then stays as it started,
// and a service that appears later is read when it does. Main thread only (QtDBus delivers
// on the thread that subscribed).
class DBusPowerEventSource final : public PowerEventSource {
public:
  struct Options {
    // How often the X server's blanking is asked; the X server announces no DPMS changes.
    std::chrono::milliseconds displayBlankPollInterval{2000};
    // The longest a D-Bus call may block the main thread.
    std::chrono::milliseconds callTimeout{1000};
  };

  // `systemBus` carries logind, UPower and power-profiles-daemon, `sessionBus` the screen
  // savers; `probe` may be null when there is no X server.
  DBusPowerEventSource(QDBusConnection systemBus, QDBusConnection sessionBus,
                       std::unique_ptr<X11DisplayBlankProbe> probe, Options options);
  // The desktop's own buses and X server.
  [[nodiscard]] static std::unique_ptr<DBusPowerEventSource> createForDesktop();
  ~DBusPowerEventSource() override;
  DBusPowerEventSource(const DBusPowerEventSource&) = delete;
  DBusPowerEventSource& operator=(const DBusPowerEventSource&) = delete;

  void start(Handler handler) override;
  void stop() override;
  [[nodiscard]] bool isLowPowerModeEnabled() const override;
  [[nodiscard]] std::optional<PowerSourceKind> providingPowerSource() const override;

private:
  void subscribe();
  // Each answers whether the service answered.
  bool refreshOnBattery();
  bool refreshLowPowerMode();
  void setOnBattery(std::optional<bool> onBattery);
  void setLowPowerMode(bool enabled);
  void handlePropertiesChanged(const QString& interface, const QVariantMap& changed,
                               const QStringList& invalidated);
  void setScreenSaverActive(bool active);
  void pollDisplayBlank();
  void updateDisplaySleep();
  void deliver(PowerEvent event);
  [[nodiscard]] std::optional<QVariant> readProperty(const QDBusConnection& bus,
                                                     const QString& service, const QString& path,
                                                     const QString& interface,
                                                     const QString& name) const;

  QDBusConnection systemBus_;
  QDBusConnection sessionBus_;
  std::unique_ptr<X11DisplayBlankProbe> probe_;
  Options options_;
  Handler handler_;

  std::optional<bool> onBattery_;
  bool lowPowerMode_ = false;
  bool screenSaverActive_ = false;
  bool displayBlanked_ = false;
  bool displayAsleep_ = false;

  std::unique_ptr<DBusSignalRelay> relay_;
  std::unique_ptr<QDBusServiceWatcher> systemWatcher_;
  std::unique_ptr<QTimer> blankTimer_;
};

// The bus names of the services, and the power profile that means Low Power Mode.
inline constexpr const char* kLogindService = "org.freedesktop.login1";
inline constexpr const char* kUPowerService = "org.freedesktop.UPower";
inline constexpr const char* kPowerProfilesService = "org.freedesktop.UPower.PowerProfiles";
inline constexpr const char* kLegacyPowerProfilesService = "net.hadess.PowerProfiles";
inline constexpr const char* kFreedesktopScreenSaverService = "org.freedesktop.ScreenSaver";
inline constexpr const char* kGnomeScreenSaverService = "org.gnome.ScreenSaver";
inline constexpr const char* kPowerSaverProfile = "power-saver";

}  // namespace mistvale
