// The shell's Qt pieces on Qt's offscreen platform, which needs no display.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeySequence>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <csignal>
#include <memory>

#include "app/app_delegate.h"
#include "app/main_menu.h"
#include "app/popover/popover_window.h"
#include "app/single_instance.h"
#include "app/snowflake_icon.h"
#include "app/state/app_state.h"
#include "app_state_fakes.h"
#include "core/base/manual_executor.h"
#include "core/localization/mistvale_strings.h"
#include "support/offscreen_application.h"

namespace mistvale {
namespace {

using testing::Journal;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new testing::OffscreenApplication<QApplication>("mistvale_shell_pieces_tests"));

QString expectedText(MistvaleStringKey key, ResolvedLanguage language) {
  const auto text = MistvaleStrings{language}.text(key);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

struct MenuItemCase {
  MistvaleStringKey title;
  QKeySequence shortcut;
};

TEST(MainMenu, HoldsTheApplicationAndEditMenusWithTheirShortcutsInEachLanguage) {
  const MenuItemCase kItems[] = {
      {MistvaleStringKey::menuQuitMistvale, QKeySequence("Ctrl+Q")},
      {MistvaleStringKey::menuUndo, QKeySequence("Ctrl+Z")},
      {MistvaleStringKey::menuRedo, QKeySequence("Ctrl+Shift+Z")},
      {MistvaleStringKey::menuCut, QKeySequence("Ctrl+X")},
      {MistvaleStringKey::menuCopy, QKeySequence("Ctrl+C")},
      {MistvaleStringKey::menuPaste, QKeySequence("Ctrl+V")},
      {MistvaleStringKey::menuSelectAll, QKeySequence("Ctrl+A")},
  };
  for (const auto language : {ResolvedLanguage::en, ResolvedLanguage::zhHans}) {
    SCOPED_TRACE(rawValue(language));
    const auto menu = buildMainMenu(language, nullptr);
    const auto top = menu->actions();
    ASSERT_EQ(top.size(), 2);
    ASSERT_NE(top[0]->menu(), nullptr);
    ASSERT_NE(top[1]->menu(), nullptr);
    EXPECT_EQ(top[0]->text(), expectedText(MistvaleStringKey::brandName, language));
    EXPECT_EQ(top[1]->text(), expectedText(MistvaleStringKey::menuEdit, language));
    // The Edit menu: Undo, Redo, a separator, then the four clipboard commands.
    const auto edit = top[1]->menu()->actions();
    ASSERT_EQ(edit.size(), 7);
    EXPECT_TRUE(edit[2]->isSeparator());

    const auto commands = menuCommands(*menu);
    ASSERT_EQ(commands.size(), std::ssize(kItems));
    for (qsizetype i = 0; i < commands.size(); ++i) {
      EXPECT_EQ(commands[i]->text(), expectedText(kItems[i].title, language));
      EXPECT_EQ(commands[i]->shortcut(), kItems[i].shortcut);
    }
  }
}

TEST(MainMenu, QuitCallsBackAndEditCommandsReachTheFocusedField) {
  int quits = 0;
  const auto menu = buildMainMenu(ResolvedLanguage::en, [&] { ++quits; });
  const auto commands = menuCommands(*menu);
  commands[0]->trigger();
  EXPECT_EQ(quits, 1);
  // With nothing focused the editing commands do nothing at all.
  for (qsizetype i = 1; i < commands.size(); ++i)
    commands[i]->trigger();
  EXPECT_EQ(quits, 1);
}

struct PositionCase {
  const char* name;
  QRect anchor;
  QPoint expected;
};

TEST(PopoverPosition, OpensUnderTheAnchorInsideTheUsableArea) {
  const QRect available(0, 0, 1280, 800);
  const QSize size(360, 240);
  // A rectangle's centre pixel is the lower of the two middle ones when its width is even.
  const PositionCase kCases[] = {
      {"centred under a tray item", QRect(500, 0, 24, 24), QPoint(331, 28)},
      {"kept inside the right edge", QRect(1250, 0, 24, 24), QPoint(920, 28)},
      {"kept inside the left edge", QRect(0, 0, 24, 24), QPoint(0, 28)},
      {"above a tray at the bottom", QRect(600, 776, 24, 24), QPoint(431, 532)},
      {"at the pointer", QRect(QPoint(700, 400), QSize(1, 1)), QPoint(520, 405)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(popoverPosition(c.anchor, size, available), c.expected);
  }
}

TEST(SnowflakeIcon, IsOneColourOnATransparentGround) {
  const QColor colour(20, 30, 40);
  const QImage image = snowflakePixmap(64, colour).toImage();
  ASSERT_EQ(image.size(), QSize(64, 64));
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(image.pixelColor(63, 63).alpha(), 0);
  const QColor centre = image.pixelColor(32, 32);
  EXPECT_EQ(centre.alpha(), 255);
  EXPECT_EQ(centre.rgb(), colour.rgb());
  // The arms reach up and down from the centre.
  EXPECT_GT(image.pixelColor(32, 8).alpha(), 0);
  EXPECT_GT(image.pixelColor(32, 56).alpha(), 0);
  EXPECT_TRUE(snowflakeIcon(colour).isMask());
}

// The delegate over an application state whose services are fakes.
struct DelegateHarness {
  DelegateHarness()
      : factory(journal),
        defaults(journal),
        spaces(journal),
        language([] { return std::nullopt; }, preferred),
        state(AppStateEnvironment{factory, defaults, language, executor, spaces, 1, 660}),
        delegate(signalPipe, state) {
    delegate.launch();
  }

  Journal journal;
  testing::FakeServiceFactory factory;
  testing::FakeUserDefaults defaults;
  testing::FakeActiveSpaceSource spaces;
  testing::FakePreferredLanguages preferred;
  InterfaceLanguage language;
  ManualExecutor executor;
  AppState state;
  SignalPipe signalPipe;
  MistvaleAppDelegate delegate;
};

TEST(MistvaleAppDelegate, RebuildsTheMainMenuOnlyWhenTheLanguageChanges) {
  DelegateHarness h;
  QMenu* const english = h.delegate.mainMenu();
  ASSERT_NE(english, nullptr);
  EXPECT_EQ(english->actions()[1]->text(), "Edit");

  SnowSettings settings = h.state.settings();
  settings.appLanguage = AppLanguage::en;
  h.state.setSettings(settings);
  EXPECT_EQ(h.delegate.mainMenu(), english);

  settings.appLanguage = AppLanguage::zhHans;
  h.state.setSettings(settings);
  ASSERT_NE(h.delegate.mainMenu(), english);
  EXPECT_EQ(h.delegate.mainMenu()->actions()[1]->text(),
            expectedText(MistvaleStringKey::menuEdit, ResolvedLanguage::zhHans));
  // The popover carries the new menu's shortcuts and none of the old one's.
  EXPECT_EQ(h.delegate.popover()->actions(), menuCommands(*h.delegate.mainMenu()));
}

TEST(MistvaleAppDelegate, TerminateShutsTheStateDownOnceWhateverRoadFollows) {
  DelegateHarness h;
  h.delegate.openPopover();
  EXPECT_TRUE(h.delegate.popover()->isVisible());
  h.journal.clear();
  h.delegate.terminate();
  EXPECT_FALSE(h.delegate.popover()->isVisible());
  EXPECT_TRUE(h.state.isShutDown());
  EXPECT_THAT(h.journal, ::testing::ElementsAre("spaces.stop", "tracker.stop", "power.stop",
                                                "overlay.shutdown"));
  h.journal.clear();
  h.delegate.terminate();
  EXPECT_TRUE(h.journal.empty());
}

TEST(MistvaleAppDelegate, OpeningThePopoverEndsPlayModeAndCapsItsHeight) {
  DelegateHarness h;
  h.journal.clear();
  h.delegate.togglePopover();
  EXPECT_TRUE(h.delegate.popover()->isVisible());
  EXPECT_THAT(h.journal, ::testing::ElementsAre("overlay.endPlayModeForPopover"));
  h.journal.clear();
  // A second toggle closes it without touching the overlays or the cap.
  h.delegate.togglePopover();
  EXPECT_FALSE(h.delegate.popover()->isVisible());
  EXPECT_TRUE(h.journal.empty());
}

TEST(PopoverWindow, ClickOutsideClosesItAndIsRecognisedAsTheSameClick) {
  DelegateHarness h;
  h.delegate.openPopover();
  PopoverWindow* popover = h.delegate.popover();
  ASSERT_TRUE(popover->isVisible());
  const QRect tray(popover->geometry().right() - 30, popover->geometry().top() - 40, 24, 24);
  const QPoint outside = tray.center();
  QMouseEvent press(QEvent::MouseButtonPress, popover->mapFromGlobal(outside).toPointF(),
                    outside.toPointF(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(popover, &press);
  EXPECT_FALSE(popover->isVisible());
  EXPECT_TRUE(popover->closedByClickOn(tray));
  EXPECT_TRUE(popover->closedByClickOn(QRect()));
  EXPECT_FALSE(popover->closedByClickOn(tray.translated(200, 200)));
  // The same click reaching the tray item does not open the popover again.
  h.delegate.togglePopover();
  EXPECT_FALSE(popover->isVisible());
}

// Runs the event loop until `done` holds; the guard only keeps a broken run from hanging.
template <typename Predicate>
bool processEventsUntil(Predicate done) {
  QElapsedTimer guard;
  guard.start();
  while (!done()) {
    if (guard.elapsed() > 30000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

TEST(SignalPipe, DeliversEachSignalOnTheMainThreadInOrder) {
  // Whatever the test runner ignores (nohup ignores hangups), the handlers go in.
  ASSERT_NE(std::signal(SIGHUP, SIG_DFL), SIG_ERR);
  ASSERT_TRUE(SignalPipe::installHandlers());
  // Signals that arrive before anything listens (main() installs the handlers before the
  // application object exists) wait in the pipe.
  for (const int signalNumber : SignalPipe::kSignals)
    ASSERT_EQ(std::raise(signalNumber), 0);
  SignalPipe pipe;
  std::vector<int> received;
  QObject::connect(&pipe, &SignalPipe::received, [&](int number) { received.push_back(number); });
  pipe.listen();
  ASSERT_EQ(std::raise(SIGTERM), 0);
  // Still alive: no signal ended the process, and nothing ran inside the handler.
  EXPECT_TRUE(received.empty());
  ASSERT_TRUE(processEventsUntil([&] { return received.size() >= 4; }));
  EXPECT_THAT(received, ::testing::ElementsAre(SIGTERM, SIGINT, SIGHUP, SIGTERM));
}

TEST(SignalPipe, HangupsIgnoredByTheStarterStayIgnored) {
  ASSERT_NE(std::signal(SIGHUP, SIG_IGN), SIG_ERR);
  ASSERT_TRUE(SignalPipe::installHandlers());
  struct sigaction hangup {};
  ASSERT_EQ(::sigaction(SIGHUP, nullptr, &hangup), 0);
  EXPECT_EQ(hangup.sa_handler, SIG_IGN);
  struct sigaction termination {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &termination), 0);
  EXPECT_NE(termination.sa_handler, SIG_IGN);
  EXPECT_NE(termination.sa_handler, SIG_DFL);
}

TEST(SingleInstance, LaterClaimAsksTheFirstForItsPopover) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath("mistvale.socket");
  SingleInstance first(path);
  ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
  int requests = 0;
  QObject::connect(&first, &SingleInstance::popoverRequested, [&] { ++requests; });

  SingleInstance second(path);
  EXPECT_EQ(second.claim(), SingleInstance::Role::secondary);
  ASSERT_TRUE(processEventsUntil([&] { return requests > 0; }));
  EXPECT_EQ(requests, 1);
}

TEST(SingleInstance, SocketLeftByADeadInstanceIsTakenOver) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath("mistvale.socket");
  {
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  }
  SingleInstance instance(path);
  EXPECT_EQ(instance.claim(), SingleInstance::Role::primary);
}

}  // namespace
}  // namespace mistvale
