#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace mistvale {

// Receives the D-Bus signals the power source subscribes to and hands them to plain
// functions; QtDBus delivers signals only to slots. Lives on the main thread; destroying it
// ends every subscription made with it.
class DBusSignalRelay final : public QObject {
  Q_OBJECT

public:
  std::function<void(bool)> onPrepareForSleep;
  std::function<void(const QString&, const QVariantMap&, const QStringList&)> onPropertiesChanged;
  std::function<void(bool)> onScreenSaverActiveChanged;

public slots:
  void prepareForSleep(bool start) {
    if (onPrepareForSleep) onPrepareForSleep(start);
  }
  void propertiesChanged(const QString& interface, const QVariantMap& changed,
                         const QStringList& invalidated) {
    if (onPropertiesChanged) onPropertiesChanged(interface, changed, invalidated);
  }
  void screenSaverActiveChanged(bool active) {
    if (onScreenSaverActiveChanged) onScreenSaverActiveChanged(active);
  }
};

}  // namespace mistvale
