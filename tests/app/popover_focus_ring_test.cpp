// The focus ring's watch on the keyboard lasts as long as the application object: each
// application made in turn (as test programs do) gets a watch of its own, and the last one's,
// gone with it, is never touched again.

#include "app/popover/popover_focus_ring.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace mistvale {
namespace {

TEST(PopoverFocusRing, EveryApplicationMadeInTurnGetsAWatchOfItsOwn) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  char name[] = "mistvale_popover_focus_ring_tests";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    int argc = 1;
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    PopoverFocusRing::watch();
    EXPECT_FALSE(PopoverFocusRing::keyboardInUse()) << "a new application starts with the mouse";

    QPushButton button(QStringLiteral("Quit"));
    button.show();
    button.activateWindow();
    button.setFocus();
    QTest::keyClick(&button, Qt::Key_Tab);
    EXPECT_TRUE(PopoverFocusRing::keyboardInUse());
    EXPECT_EQ(PopoverFocusRing::isShownOn(button), button.hasFocus());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(PopoverFocusRing::keyboardInUse());
    // The round's last key is left in use, so that the next application shows it starts afresh.
    QTest::keyClick(&button, Qt::Key_Space);
    EXPECT_TRUE(PopoverFocusRing::keyboardInUse());
  }
}

}  // namespace
}  // namespace mistvale
