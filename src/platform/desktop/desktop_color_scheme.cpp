#include "platform/desktop/desktop_color_scheme.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>

#include "core/base/log.h"

namespace mistvale {
namespace {

constexpr auto kPortalService = "org.freedesktop.portal.Desktop";
constexpr auto kPortalPath = "/org/freedesktop/portal/desktop";
constexpr auto kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr auto kAppearanceNamespace = "org.freedesktop.appearance";
constexpr auto kColorSchemeKey = "color-scheme";

// The portal wraps the value in one or two variants depending on the method and version.
QVariant unwrap(QVariant value) {
  for (int depth = 0; depth < 3 && value.metaType() == QMetaType::fromType<QDBusVariant>();
       ++depth) {
    value = value.value<QDBusVariant>().variant();
  }
  return value;
}

// Workaround for QtDBus 6.4: a signal is matched against a slot by the slot's argument types
// as registered when it was connected. Connected before QDBusVariant's type is registered,
// a slot taking one is never called (the portal's SettingChanged was silently dropped; seen
// on Debian 12's Qt 6.4.2, and hidden whenever QDBUS_DEBUG=1 registered it early).
// DesktopColorSchemeTest.FollowsThePortalsAnswerAndItsChanges shows it.
void registerVariantTypeBeforeConnectingSlots() {
  qRegisterMetaType<QDBusVariant>();
}

}  // namespace

DesktopColorScheme::DesktopColorScheme(QDBusConnection bus, QObject* parent) : QObject(parent) {
  lastReported_ = current();
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->installEventFilter(this);
  if (!bus.isConnected()) return;
  registerVariantTypeBeforeConnectingSlots();
  if (!bus.connect(kPortalService, kPortalPath, kSettingsInterface, "SettingChanged", this,
                   SLOT(portalSettingChanged(QString, QString, QDBusVariant)))) {
    logDebug("DesktopColorScheme: cannot watch the portal's settings");
  }
  QDBusMessage read =
      QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, "Read");
  read << QString(kAppearanceNamespace) << QString(kColorSchemeKey);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    hasPortalAnswer_ = true;
    const QDBusPendingReply<QVariant> reply = *call;
    if (reply.isError()) {
      // No portal, or one without the appearance setting: the palette decides.
      logDebug("DesktopColorScheme: no portal colour scheme (" +
               reply.error().name().toStdString() + ")");
      return;
    }
    adoptPortalValue(reply.value());
  });
}

std::optional<ColorScheme> DesktopColorScheme::fromPortalValue(uint value) {
  switch (value) {
    case 1: return ColorScheme::dark;
    case 2: return ColorScheme::light;
    default: return std::nullopt;
  }
}

ColorScheme DesktopColorScheme::fromPalette(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

ColorScheme DesktopColorScheme::current() const {
  return portalScheme_.value_or(fromPalette(QGuiApplication::palette()));
}

void DesktopColorScheme::portalSettingChanged(const QString& settingsNamespace, const QString& key,
                                              const QDBusVariant& value) {
  if (settingsNamespace != kAppearanceNamespace || key != kColorSchemeKey) return;
  adoptPortalValue(value.variant());
}

void DesktopColorScheme::adoptPortalValue(const QVariant& value) {
  const QVariant plain = unwrap(value);
  bool ok = false;
  const uint number = plain.toUInt(&ok);
  const std::optional<ColorScheme> scheme = ok ? fromPortalValue(number) : std::nullopt;
  if (scheme != portalScheme_) {
    portalScheme_ = scheme;
    emit portalSchemeChanged(scheme);
  }
  reportIfChanged();
}

void DesktopColorScheme::reportIfChanged() {
  const ColorScheme scheme = current();
  if (scheme == lastReported_) return;
  lastReported_ = scheme;
  emit changed(scheme);
}

bool DesktopColorScheme::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
    reportIfChanged();
  return QObject::eventFilter(watched, event);
}

}  // namespace mistvale
