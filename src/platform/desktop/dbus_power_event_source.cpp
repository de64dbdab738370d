/*
 * Turns D-Bus signals and a polled X server probe into power events for a single handler. Signals
 * arrive at the relay's slots, whose callbacks lead to setters that compare with the stored value,
 * store a change and only then call deliver(); system sleep and wake hold no state and go straight
 * to deliver(). The constructor reads the battery and profile state while there is no handler,
 * start() subscribes and then reads again, and stop() drops the handler and the subscriptions but
 * keeps the stored state for the getters and the next start().
 */
#include "platform/desktop/dbus_power_event_source.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>
#include <string>
#include <utility>

#include "core/base/log.h"
#include "platform/desktop/dbus_signal_relay.h"

namespace mistvale {

namespace {

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kUPowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString kPowerProfilesPath = QStringLiteral("/org/freedesktop/UPower/PowerProfiles");
const QString kLegacyPowerProfilesPath = QStringLiteral("/net/hadess/PowerProfiles");
const QString kOnBattery = QStringLiteral("OnBattery");
const QString kActiveProfile = QStringLiteral("ActiveProfile");

// A screen-saver service: where it announces that it went active or inactive.
struct ScreenSaverEndpoint {
  const char* service;
  const char* path;
  const char* interface;
};

// KDE announces on both paths of the freedesktop name, GNOME on its own name.
constexpr ScreenSaverEndpoint kScreenSaverEndpoints[] = {
    {kFreedesktopScreenSaverService, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {kFreedesktopScreenSaverService, "/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {kGnomeScreenSaverService, "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
};

// Asks the bus daemon who owns the name, which does not start the service. Without a bus interface
// the answer is false.
bool isRegistered(const QDBusConnection& bus, const char* service) {
  const QDBusConnectionInterface* interface = bus.interface();
  return interface != nullptr && interface->isServiceRegistered(QString::fromLatin1(service));
}

// Both services name their property interface like their bus name, so the service constants serve
// for either comparison.
bool isPowerProfilesInterface(const QString& interface) {
  return interface == QLatin1String(kPowerProfilesService) ||
         interface == QLatin1String(kLegacyPowerProfilesService);
}

}  // namespace

DBusPowerEventSource::DBusPowerEventSource(QDBusConnection systemBus, QDBusConnection sessionBus,
                                           std::unique_ptr<X11DisplayBlankProbe> probe,
                                           Options options)
    : systemBus_(std::move(systemBus)),
      sessionBus_(std::move(sessionBus)),
      probe_(std::move(probe)),
      options_(options) {
  if (!systemBus_.isConnected()) {
    logInfo("DBusPowerEventSource: no system bus; sleep, battery and power mode are not observed");
  }
  if (!sessionBus_.isConnected()) {
    logInfo("DBusPowerEventSource: no session bus; the session's screen saver is not observed");
  }
  // The handler is still empty here, so this first read fills in the state without announcing it.
  if (systemBus_.isConnected() && !refreshOnBattery()) {
    logInfo("DBusPowerEventSource: UPower does not answer; the power source stays unknown");
  }
  if (systemBus_.isConnected() && !refreshLowPowerMode()) {
    logInfo(
        "DBusPowerEventSource: power-profiles-daemon does not answer; Low Power Mode stays off");
  }
  // Logind is only checked for presence: it is used for its signal alone, so there is no value to
  // read from it.
  if (systemBus_.isConnected() && !isRegistered(systemBus_, kLogindService)) {
    logInfo("DBusPowerEventSource: logind is not running; system sleep is not observed");
  }
  if (sessionBus_.isConnected() && !isRegistered(sessionBus_, kFreedesktopScreenSaverService) &&
      !isRegistered(sessionBus_, kGnomeScreenSaverService)) {
    logInfo(
        "DBusPowerEventSource: no screen saver on the session bus; only the X server's "
        "blanking tells display sleep");
  }
}

std::unique_ptr<DBusPowerEventSource> DBusPowerEventSource::createForDesktop() {
  return std::make_unique<DBusPowerEventSource>(
      QDBusConnection::systemBus(), QDBusConnection::sessionBus(),
      std::make_unique<X11DisplayBlankProbe>(), Options{});
}

DBusPowerEventSource::~DBusPowerEventSource() {
  stop();
}

void DBusPowerEventSource::start(Handler handler) {
  // Starting twice replaces the handler and the subscriptions; without this, stored events could
  // still go to the old handler while the new one is set up.
  stop();
  handler_ = std::move(handler);
  // Subscribing comes before the reads below. In the other order, a change falling between the
  // read and the subscription would be missed; this way it is at worst seen twice, and the setters
  // ignore the repeat.
  subscribe();
  // What changed between creation and now is announced like any later change.
  refreshOnBattery();
  refreshLowPowerMode();
  pollDisplayBlank();
}

void DBusPowerEventSource::stop() {
  // Cleared first, so that nothing is delivered while the subscriptions are taken down.
  handler_ = nullptr;
  // Destroying the receiver ends its D-Bus subscriptions.
  relay_.reset();
  systemWatcher_.reset();
  blankTimer_.reset();
}

bool DBusPowerEventSource::isLowPowerModeEnabled() const {
  return lowPowerMode_;
}

// Absent until UPower has given a boolean once; after that the last known value remains, even if a
// later read fails.
std::optional<PowerSourceKind> DBusPowerEventSource::providingPowerSource() const {
  if (!onBattery_) return std::nullopt;
  return *onBattery_ ? PowerSourceKind::batteryPower : PowerSourceKind::acPower;
}

// The relay is the receiver of every connection made here, so the callbacks capturing this cannot
// be called once stop() has destroyed it.
void DBusPowerEventSource::subscribe() {
  relay_ = std::make_unique<DBusSignalRelay>();
  relay_->onPrepareForSleep = [this](bool start) {
    deliver(start ? PowerEvent::willSleep : PowerEvent::didWake);
  };
  relay_->onPropertiesChanged = [this](const QString& interface, const QVariantMap& changed,
                                       const QStringList& invalidated) {
    handlePropertiesChanged(interface, changed, invalidated);
  };
  relay_->onScreenSaverActiveChanged = [this](bool active) { setScreenSaverActive(active); };

  if (systemBus_.isConnected()) {
    systemBus_.connect(kLogindService, QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"),
                       QStringLiteral("PrepareForSleep"), relay_.get(),
                       SLOT(prepareForSleep(bool)));
    // All three services share one slot; handlePropertiesChanged() tells them apart by the
    // interface name in the signal.
    for (const auto& [service, path] :
         {std::pair{kUPowerService, kUPowerPath},
          std::pair{kPowerProfilesService, kPowerProfilesPath},
          std::pair{kLegacyPowerProfilesService, kLegacyPowerProfilesPath}}) {
      systemBus_.connect(service, path, kPropertiesInterface, QStringLiteral("PropertiesChanged"),
                         relay_.get(), SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }
    // A service that starts after us (or restarts) is read when it appears.
    systemWatcher_ = std::make_unique<QDBusServiceWatcher>();
    systemWatcher_->setConnection(systemBus_);
    systemWatcher_->setWatchMode(QDBusServiceWatcher::WatchForRegistration);
    systemWatcher_->setWatchedServices(
        {kUPowerService, kPowerProfilesService, kLegacyPowerProfilesService});
    QObject::connect(systemWatcher_.get(), &QDBusServiceWatcher::serviceRegistered, relay_.get(),
                     [this](const QString& service) {
                       if (service == QLatin1String(kUPowerService)) {
                         refreshOnBattery();
                       } else {
                         // Either profile service may have appeared; the refresh tries both names
                         // itself, so it need not know which.
                         refreshLowPowerMode();
                       }
                     });
  }
  if (sessionBus_.isConnected()) {
    // One screen saver may announce the same change on several endpoints. The repeats set the same
    // flag again and updateDisplaySleep() reports nothing for them.
    for (const ScreenSaverEndpoint& endpoint : kScreenSaverEndpoints) {
      sessionBus_.connect(endpoint.service, endpoint.path, endpoint.interface,
                          QStringLiteral("ActiveChanged"), relay_.get(),
                          SLOT(screenSaverActiveChanged(bool)));
    }
  }
  // Without a probe there is no timer, and display sleep follows the screen saver signals alone.
  if (probe_) {
    blankTimer_ = std::make_unique<QTimer>();
    blankTimer_->setInterval(options_.displayBlankPollInterval);
    QObject::connect(blankTimer_.get(), &QTimer::timeout, relay_.get(),
                     [this] { pollDisplayBlank(); });
    blankTimer_->start();
  }
}

std::optional<QVariant> DBusPowerEventSource::readProperty(const QDBusConnection& bus,
                                                           const QString& service,
                                                           const QString& path,
                                                           const QString& interface,
                                                           const QString& name) const {
  if (!bus.isConnected()) return std::nullopt;
  QDBusMessage call =
      QDBusMessage::createMethodCall(service, path, kPropertiesInterface, QStringLiteral("Get"));
  call << interface << name;
  // Blocks the calling thread until the reply or the timeout. An error reply, which is also what a
  // timeout gives, ends as an absent value.
  const QDBusMessage reply =
      bus.call(call, QDBus::Block, static_cast<int>(options_.callTimeout.count()));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    return std::nullopt;
  }
  // The Get method returns its value inside a D-Bus variant, so that one layer is taken off before
  // callers check the type.
  return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

bool DBusPowerEventSource::refreshOnBattery() {
  const auto value =
      readProperty(systemBus_, kUPowerService, kUPowerPath, kUPowerService, kOnBattery);
  // A value of another type counts as no answer and leaves the stored state untouched.
  if (!value || value->typeId() != QMetaType::Bool) return false;
  setOnBattery(value->toBool());
  return true;
}

bool DBusPowerEventSource::refreshLowPowerMode() {
  // The first name that gives a string wins. If neither service replies, both calls can run into
  // their timeout, so with the default of 1000 ms this takes up to about 2000 ms.
  for (const auto& [service, path] :
       {std::pair{kPowerProfilesService, kPowerProfilesPath},
        std::pair{kLegacyPowerProfilesService, kLegacyPowerProfilesPath}}) {
    const auto value = readProperty(systemBus_, service, path, service, kActiveProfile);
    if (value && value->typeId() == QMetaType::QString) {
      setLowPowerMode(value->toString() == QLatin1String(kPowerSaverProfile));
      return true;
    }
  }
  return false;
}

// Going from unknown to a known source counts as a change too. The value is stored before the
// event goes out, so a handler that asks providingPowerSource() already gets the new one.
void DBusPowerEventSource::setOnBattery(std::optional<bool> onBattery) {
  if (onBattery == onBattery_) return;
  onBattery_ = onBattery;
  deliver(PowerEvent::powerSourceChanged);
}

void DBusPowerEventSource::setLowPowerMode(bool enabled) {
  if (enabled == lowPowerMode_) return;
  lowPowerMode_ = enabled;
  deliver(PowerEvent::powerModeChanged);
}

// A PropertiesChanged signal carries a property either with its new value or just by name as
// invalidated; in the second case the value has to be read with a call. Signals about other
// properties fall through without effect.
void DBusPowerEventSource::handlePropertiesChanged(const QString& interface,
                                                   const QVariantMap& changed,
                                                   const QStringList& invalidated) {
  if (interface == QLatin1String(kUPowerService)) {
    const auto it = changed.constFind(kOnBattery);
    if (it != changed.constEnd() && it->typeId() == QMetaType::Bool) {
      setOnBattery(it->toBool());
    } else if (invalidated.contains(kOnBattery)) {
      refreshOnBattery();
    }
  } else if (isPowerProfilesInterface(interface)) {
    // The daemon answers under both names, so one change may arrive twice; the second finds
    // the mode already stored and reports nothing.
    const auto it = changed.constFind(kActiveProfile);
    if (it != changed.constEnd() && it->typeId() == QMetaType::QString) {
      setLowPowerMode(it->toString() == QLatin1String(kPowerSaverProfile));
    } else if (invalidated.contains(kActiveProfile)) {
      refreshLowPowerMode();
    }
  }
}

void DBusPowerEventSource::setScreenSaverActive(bool active) {
  screenSaverActive_ = active;
  updateDisplaySleep();
}

void DBusPowerEventSource::pollDisplayBlank() {
  if (!probe_) return;
  // When the probe has no answer, the last known blanking state stays as it is instead of counting
  // as awake.
  if (const auto blanked = probe_->isBlanked()) {
    displayBlanked_ = *blanked;
    updateDisplaySleep();
  }
}

// Merges two independent causes into one state and reports only its edges. For example, the screen
// saver goes active (asleep, screensDidSleep), the monitors blank (still asleep, no event), the
// screen saver ends (still blanked, no event), and the monitors come back (screensDidWake).
void DBusPowerEventSource::updateDisplaySleep() {
  const bool asleep = screenSaverActive_ || displayBlanked_;
  if (asleep == displayAsleep_) return;
  displayAsleep_ = asleep;
  deliver(asleep ? PowerEvent::screensDidSleep : PowerEvent::screensDidWake);
}

// With no handler, before start() or after stop(), the event is dropped, though the setters have
// already stored the new state.
void DBusPowerEventSource::deliver(PowerEvent event) {
  // A copy, so that a handler that stops the source does not destroy itself while it runs.
  if (Handler handler = handler_) handler(event);
}

}  // namespace mistvale
