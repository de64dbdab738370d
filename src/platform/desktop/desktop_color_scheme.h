#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QPalette>
#include <optional>

#include "core/desktop/color_scheme.h"

namespace mistvale {

// Whether the desktop asks for a light or a dark appearance. Desktops with the freedesktop
// settings portal publish the user's choice as "org.freedesktop.appearance" "color-scheme"
// (1 dark, 2 light, 0 no preference); elsewhere, and while the portal has not answered or
// states no preference, the application palette decides by the lightness of its window
// colour. The portal is asked without blocking and watched for changes. Main thread only.
class DesktopColorScheme final : public QObject {
  Q_OBJECT

public:
  // `bus` is the session bus the portal is asked on.
  explicit DesktopColorScheme(QDBusConnection bus = QDBusConnection::sessionBus(),
                              QObject* parent = nullptr);

  [[nodiscard]] ColorScheme current() const;
  // What the portal states, absent while it states nothing (no portal, no answer yet, no
  // preference).
  [[nodiscard]] std::optional<ColorScheme> portalScheme() const { return portalScheme_; }
  // Whether the portal answered the first question, with a value or an error.
  [[nodiscard]] bool hasPortalAnswer() const { return hasPortalAnswer_; }
  // The portal's value, mapped; absent for "no preference" and unknown values.
  [[nodiscard]] static std::optional<ColorScheme> fromPortalValue(uint value);
  // The scheme a palette implies.
  [[nodiscard]] static ColorScheme fromPalette(const QPalette& palette);

signals:
  void changed(ColorScheme scheme);
  // The portal's statement changed, to a scheme or to none.
  void portalSchemeChanged(std::optional<ColorScheme> scheme);

private slots:
  void portalSettingChanged(const QString& settingsNamespace, const QString& key,
                            const QDBusVariant& value);

private:
  void adoptPortalValue(const QVariant& value);
  // Reports a change of the scheme `current()` gives.
  void reportIfChanged();
  // Watches the application for palette changes.
  bool eventFilter(QObject* watched, QEvent* event) override;

  std::optional<ColorScheme> portalScheme_;
  bool hasPortalAnswer_ = false;
  ColorScheme lastReported_;
};

}  // namespace mistvale
