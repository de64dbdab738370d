// The desktop's colour scheme read from a settings portal on a private session bus.

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QGuiApplication>
#include <QSignalSpy>
#include <optional>
#include <vector>

#include "platform/desktop/desktop_color_scheme.h"
#include "private_dbus.h"
#include "qt_test_application.h"

namespace mistvale {
namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");

// A settings portal whose Read answers `readCode` (Python that sets `ret`).
bool startPortal(testing::PrivateDBus& bus, const QString& readCode) {
  if (!bus.startMock({kPortal.toStdString(), kPath.toStdString(), kSettings.toStdString()},
                     kPortal)) {
    return false;
  }
  QDBusMessage add =
      QDBusMessage::createMethodCall(kPortal, kPath, "org.freedesktop.DBus.Mock", "AddMethod");
  add.setArguments(
      {QString(), QStringLiteral("Read"), QStringLiteral("ss"), QStringLiteral("v"), readCode});
  return bus.connection().call(add, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

ColorScheme paletteScheme() {
  return DesktopColorScheme::fromPalette(QGuiApplication::palette());
}
ColorScheme otherThan(ColorScheme scheme) {
  return scheme == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark;
}
// The portal's number for a scheme.
uint portalValue(ColorScheme scheme) {
  return scheme == ColorScheme::dark ? 1 : 2;
}

// Qt's GUI application, which the palette needs, is the one the private bus's helpers share.
// The D-Bus tests run on the test desktop, which gives it a display.
class DesktopColorSchemeTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!testing::hasDisplay()) GTEST_SKIP() << "needs an X display for Qt's GUI application";
    testing::guiApplication();
    bus_.emplace();
    ASSERT_TRUE(bus_->running());
  }

  std::optional<testing::PrivateDBus> bus_;
};

TEST_F(DesktopColorSchemeTest, FollowsThePortalsAnswerAndItsChanges) {
  testing::PrivateDBus& bus = *bus_;
  // The portal says the opposite of the palette, so that following it shows.
  const ColorScheme wanted = otherThan(paletteScheme());
  ASSERT_TRUE(
      startPortal(bus, QString("ret = dbus.UInt32(%1, variant_level=1)").arg(portalValue(wanted))));

  DesktopColorScheme scheme(bus.connection());
  QSignalSpy changes(&scheme, &DesktopColorScheme::changed);
  // What the portal states, as the tray item's tint follows it.
  std::vector<std::optional<ColorScheme>> stated;
  QObject::connect(&scheme, &DesktopColorScheme::portalSchemeChanged,
                   [&](std::optional<ColorScheme> value) { stated.push_back(value); });
  // Until the portal answers, the palette decides.
  EXPECT_EQ(scheme.current(), paletteScheme());
  EXPECT_FALSE(scheme.portalScheme().has_value());
  ASSERT_TRUE(testing::processEventsUntil([&] { return changes.count() == 1; }));
  EXPECT_EQ(scheme.current(), wanted);
  EXPECT_EQ(scheme.portalScheme(), wanted);
  EXPECT_EQ(changes.at(0).at(0).value<ColorScheme>(), wanted);

  // The user switches back; the portal announces it.
  ASSERT_TRUE(
      bus.emitSignal(kPortal, kPath, kSettings, "SettingChanged", "ssv",
                     {QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                      QVariant(portalValue(paletteScheme()))}));
  ASSERT_TRUE(testing::processEventsUntil([&] { return changes.count() == 2; }));
  EXPECT_EQ(scheme.current(), paletteScheme());
  EXPECT_EQ(stated, (std::vector<std::optional<ColorScheme>>{wanted, paletteScheme()}));
}

TEST_F(DesktopColorSchemeTest, NoPreferenceLeavesThePaletteToDecide) {
  testing::PrivateDBus& bus = *bus_;
  ASSERT_TRUE(startPortal(bus, "ret = dbus.UInt32(0, variant_level=1)"));
  DesktopColorScheme scheme(bus.connection());
  QSignalSpy changes(&scheme, &DesktopColorScheme::changed);
  ASSERT_TRUE(testing::processEventsUntil([&] { return scheme.hasPortalAnswer(); }));
  EXPECT_EQ(scheme.current(), paletteScheme());
  EXPECT_EQ(changes.count(), 0);
  // No stated preference: the tray item takes the tint that reads on any panel.
  EXPECT_FALSE(scheme.portalScheme().has_value());
}

TEST_F(DesktopColorSchemeTest, WithoutAPortalThePaletteDecides) {
  testing::PrivateDBus& bus = *bus_;
  DesktopColorScheme scheme(bus.connection());
  ASSERT_TRUE(testing::processEventsUntil([&] { return scheme.hasPortalAnswer(); }));
  EXPECT_EQ(scheme.current(), paletteScheme());
  // Without a bus at all nothing is asked.
  DesktopColorScheme withoutBus(QDBusConnection(QStringLiteral("no-such-connection")));
  EXPECT_FALSE(withoutBus.hasPortalAnswer());
  EXPECT_EQ(withoutBus.current(), paletteScheme());
}

}  // namespace
}  // namespace mistvale
