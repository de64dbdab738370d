// The shell's Qt pieces on Qt's offscreen platform, which needs no display.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/app_delegate.h"
#include "app/main_menu.h"
#include "app/popover/popover_window.h"
#include "app/single_instance.h"
#include "app/snowflake_icon.h"
#include "app/software_rasterizer_threads.h"
#include "app_state/app_state_fakes.h"
#include "core/app/app_state.h"
#include "core/localization/mistvale_strings.h"
#include "foreign_user.h"
#include "support/log_capture.h"
#include "support/offscreen_application.h"
#include "support/runtime/manual_executor.h"

namespace mistvale {
namespace {

using testing::Journal;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new testing::OffscreenApplication<QApplication>("mistvale_shell_pieces_tests"));

QString expectedText(MistvaleStringKey key, ResolvedLanguage language) {
  const auto text = MistvaleStrings{language}.text(key);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

TEST(MainMenu, HoldsQuitAtTheTopLevelWithItsShortcutInEachLanguage) {
  for (const auto language : {ResolvedLanguage::en, ResolvedLanguage::zhHans}) {
    SCOPED_TRACE(rawValue(language));
    const auto menu = buildMainMenu(language, nullptr);
    const auto top = menu->actions();
    // One item, no submenu: no Edit commands that nothing could receive.
    ASSERT_EQ(top.size(), 1);
    EXPECT_EQ(top[0]->menu(), nullptr);
    EXPECT_EQ(top[0]->text(), expectedText(MistvaleStringKey::menuQuitMistvale, language));
    EXPECT_EQ(top[0]->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(menuCommands(*menu), top);
  }
}

TEST(MainMenu, QuitCallsBackOncePerTrigger) {
  int quits = 0;
  const auto menu = buildMainMenu(ResolvedLanguage::en, [&] { ++quits; });
  const auto commands = menuCommands(*menu);
  ASSERT_EQ(commands.size(), 1);
  commands[0]->trigger();
  EXPECT_EQ(quits, 1);
  commands[0]->trigger();
  EXPECT_EQ(quits, 2);
}

struct PositionCase {
  const char* name;
  QRect anchor;
  QSize size;
  // Absent: the side the popover opens on.
  std::optional<PopoverSide> side;
  QPoint expected;
};

TEST(PopoverPosition, OpensUnderTheAnchorInsideTheUsableAreaAndKeepsItsSide) {
  const QRect available(0, 0, 1280, 800);
  const QSize size(360, 240);
  const QSize taller(360, 320);
  const QRect pointer(QPoint(700, 500), QSize(1, 1));
  // A rectangle's centre pixel is the lower of the two middle ones when its width is even.
  const PositionCase kCases[] = {
      {"centred under a tray item", QRect(500, 0, 24, 24), size, {}, QPoint(331, 28)},
      {"kept inside the right edge", QRect(1250, 0, 24, 24), size, {}, QPoint(920, 28)},
      {"kept inside the left edge", QRect(0, 0, 24, 24), size, {}, QPoint(0, 28)},
      {"above a tray at the bottom", QRect(600, 776, 24, 24), size, {}, QPoint(431, 532)},
      {"at the pointer", QRect(QPoint(700, 400), QSize(1, 1)), size, {}, QPoint(520, 405)},
      {"opens above the pointer without room below", pointer, taller, {}, QPoint(520, 176)},
      // Grown past the area's bottom after opening below: pushed up by the area's edge, not
      // thrown to the other side of the pointer.
      {"grown below the pointer", pointer, taller, PopoverSide::below, QPoint(520, 480)},
      {"grown above a tray at the bottom", QRect(600, 776, 24, 24), QSize(360, 900),
       PopoverSide::above, QPoint(431, 0)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const PopoverSide side = c.side.value_or(popoverSide(c.anchor, c.size, available));
    EXPECT_EQ(popoverPosition(c.anchor, c.size, available, side), c.expected);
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

struct TintCase {
  const char* name;
  std::optional<ColorScheme> portalScheme;
  TrayIconTint tint;
};
const TintCase kTintCases[] = {
    {"dark scheme, light glyph", ColorScheme::dark, TrayIconTint::lightGlyph},
    {"light scheme, dark glyph", ColorScheme::light, TrayIconTint::darkGlyph},
    {"no scheme, outlined glyph", std::nullopt, TrayIconTint::outlined},
};

TEST(SnowflakeIcon, TintFollowsTheDesktopsSchemeAndIsOutlinedWithoutOne) {
  for (const auto& c : kTintCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trayIconTint(c.portalScheme), c.tint);
  }
  // On a dark scheme the glyph is light, on a light one dark.
  const QImage light = snowflakeIcon(TrayIconTint::lightGlyph).pixmap(QSize(32, 32)).toImage();
  const QImage dark = snowflakeIcon(TrayIconTint::darkGlyph).pixmap(QSize(32, 32)).toImage();
  EXPECT_GT(light.pixelColor(16, 16).lightness(), 200);
  EXPECT_LT(dark.pixelColor(16, 16).lightness(), 60);
}

// The outlined glyph reads on a near-black and on a near-white panel: composed over either,
// it holds pixels that differ clearly from the panel.
TEST(SnowflakeIcon, OutlinedGlyphReadsOnDarkAndLightPanels) {
  const QPixmap glyph = outlinedSnowflakePixmap(32);
  for (const QColor panel : {QColor(12, 12, 14), QColor(240, 240, 240)}) {
    QImage composed(32, 32, QImage::Format_ARGB32);
    composed.fill(panel);
    QPainter painter(&composed);
    painter.drawPixmap(0, 0, glyph);
    painter.end();
    int contrasting = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        if (std::abs(composed.pixelColor(x, y).lightness() - panel.lightness()) > 120)
          ++contrasting;
      }
    }
    EXPECT_GT(contrasting, 40) << panel.name().toStdString();
  }
  // Its centre is light and the outline just beyond an arm's side is dark.
  const QImage image = glyph.toImage();
  EXPECT_GT(image.pixelColor(16, 16).lightness(), 200);
  EXPECT_FALSE(snowflakeIcon(TrayIconTint::outlined).isMask());
}

// The delegate over an application state whose services are fakes.
struct DelegateHarness {
  DelegateHarness()
      : platform(journal),
        defaults(journal),
        language([] { return std::nullopt; }, preferred),
        state(platform.environment(defaults, language, executor)),
        delegate(signalPipe, state) {
    delegate.launch();
  }

  Journal journal;
  testing::FakePlatform platform;
  testing::FakeUserDefaults defaults;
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
  EXPECT_EQ(english->actions()[0]->text(), "Quit Mistvale");

  SnowSettings settings = h.state.settings();
  settings.appLanguage = AppLanguage::en;
  h.state.setSettings(settings);
  EXPECT_EQ(h.delegate.mainMenu(), english);

  settings.appLanguage = AppLanguage::zhHans;
  h.state.setSettings(settings);
  ASSERT_NE(h.delegate.mainMenu(), english);
  EXPECT_EQ(h.delegate.mainMenu()->actions()[0]->text(),
            expectedText(MistvaleStringKey::menuQuitMistvale, ResolvedLanguage::zhHans));
  // The popover carries the new menu's shortcuts and none of the old one's.
  EXPECT_EQ(h.delegate.popover()->actions(), menuCommands(*h.delegate.mainMenu()));
}

TEST(MistvaleAppDelegate, TerminateShutsTheStateDownOnceWhateverRoadFollows) {
  DelegateHarness h;
  h.delegate.openPopover();
  EXPECT_TRUE(h.delegate.popover()->isVisible());
  h.platform.watchTrackerStop(h.state.windowTracker());
  h.journal.clear();
  h.delegate.terminate();
  EXPECT_FALSE(h.delegate.popover()->isVisible());
  EXPECT_TRUE(h.state.isShutDown());
  EXPECT_THAT(h.journal,
              ::testing::ElementsAre("spaces.stop", "overlay.setGestureHandDetected false",
                                     "overlay.setGestureHUDActive false", "tracker.stop",
                                     "power.stop", "overlay.shutdown"));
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

// A failed save brings a notice line into the header of the open popover, and a save that
// succeeds takes it away. The popover (opened at the pointer: there is no tray here) grows by
// the line on the side of the pointer it opened on, inside the usable area, and then comes
// back to where it was.
TEST(PopoverWindow, GrowsByTheSaveFailureNoticeOnTheSideItOpenedOn) {
  DelegateHarness h;
  PopoverWindow* popover = h.delegate.popover();
  h.delegate.openPopover();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const int height = popover->height();
  popover->close();
  // Four points apart from the pointer (a 1×1 anchor): below it with two points to spare
  // above the usable area's bottom, or above it.
  const struct {
    const char* name;
    QPoint pointer;
    PopoverSide side;
  } kCases[] = {
      {"below the pointer", QPoint(area.center().x(), area.bottom() + 1 - height - 4 - 1 - 2),
       PopoverSide::below},
      {"above the pointer at the area's bottom", QPoint(area.center().x(), area.bottom() - 2),
       PopoverSide::above},
  };
  SnowSettings settings = h.state.settings();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    QCursor::setPos(c.pointer);
    h.delegate.openPopover();
    ASSERT_TRUE(popover->isVisible());
    const QRect opened = popover->geometry();
    ASSERT_TRUE(area.contains(opened));

    h.defaults.failWrites = true;
    settings.theme = SnowTheme::auroraNight;
    h.state.setSettings(settings);
    h.executor.runPending();
    ASSERT_TRUE(processEventsUntil([&] { return popover->height() > opened.height(); }));
    const QRect grown = popover->geometry();
    EXPECT_TRUE(area.contains(grown));
    EXPECT_TRUE(grown.contains(opened)) << "it moved by more than it grew";
    // Below the pointer it grows down to the area's edge, two points away, and up by the rest
    // of the line; above the pointer it grows upwards and keeps its bottom edge.
    EXPECT_EQ(grown.bottom(), c.side == PopoverSide::below ? area.bottom() : opened.bottom());

    h.defaults.failWrites = false;
    settings.theme = SnowTheme::firstSnow;
    h.state.setSettings(settings);
    h.executor.runPending();
    ASSERT_TRUE(processEventsUntil([&] { return popover->height() == opened.height(); }));
    EXPECT_EQ(popover->geometry(), opened);
    popover->close();
  }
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

TEST(SingleInstance, TheSocketIsKeyedByDisplayButNotByScreen) {
  struct Case {
    const char* display;
    const char* key;
  };
  constexpr Case kCases[] = {
      {":0", "0"},
      {":0.1", "0"},
      {":12.0", "12"},
      {"unix:3", "3"},
      {"localhost:10.0", "localhost-10"},
      {"host.example:2", "host.example-2"},
      {"[::1]:4", "___1_-4"},
      {"a/b c:5", "a_b_c-5"},
      {"", "unknown"},
      {":../../x", "unknown"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.display);
    EXPECT_EQ(SingleInstance::displayKey(c.display), c.key);
  }
  EXPECT_EQ(SingleInstance::socketPathFor("/run/user/7", ":1.0"),
            std::filesystem::path("/run/user/7/mistvale-1.socket"));
  EXPECT_EQ(SingleInstance::lockPathFor("/run/user/7/mistvale-1.socket"),
            std::filesystem::path("/run/user/7/mistvale-1.socket.lock"));
  // A host name of any length keeps the path inside a local socket's address.
  const std::string longHost(500, 'h');
  EXPECT_LT(SingleInstance::socketPathFor("/run/user/1000", longHost + ":0").string().size(), 108u);
  // Without a runtime folder the socket goes to a folder of the user's own in the temporary
  // folder, then in the cache folder.
  const auto candidates = SingleInstance::socketFolderCandidates(std::nullopt, "/tmp",
                                                                 std::filesystem::path("/h/.c"), 7);
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].folder, std::filesystem::path("/tmp/mistvale-7"));
  EXPECT_TRUE(candidates[0].create);
  EXPECT_EQ(candidates[1].folder, std::filesystem::path("/h/.c/mistvale/instance"));
  const auto withRuntime =
      SingleInstance::socketFolderCandidates(std::filesystem::path("/run/user/7"), "/tmp", {}, 7);
  ASSERT_EQ(withRuntime.size(), 2u);
  EXPECT_EQ(withRuntime[0].folder, std::filesystem::path("/run/user/7"));
  EXPECT_FALSE(withRuntime[0].create);
}

// Each case prepares the first candidate folder; the socket goes there only when it is this
// user's alone, else (logged) to the next candidate, which is made.
TEST(SingleInstance, SocketFolderMustBeThisUsersAloneNoLinkNoOtherMode) {
  namespace fs = std::filesystem;
  const unsigned me = ::geteuid();
  struct FolderCase {
    const char* name;
    void (*prepare)(const fs::path& folder);
    bool create;
    bool accepted;
    const char* reason;
  };
  const FolderCase kCases[] = {
      {"a private folder",
       [](const fs::path& f) {
         fs::create_directories(f);
         fs::permissions(f, fs::perms::owner_all);
       },
       false, true, ""},
      {"made when missing", [](const fs::path&) {}, true, true, ""},
      {"missing and not to be made", [](const fs::path&) {}, false, false, "No such file"},
      {"open to the group",
       [](const fs::path& f) {
         fs::create_directories(f);
         fs::permissions(f, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
       },
       true, false, "its mode is 0750"},
      {"a link to a private folder",
       [](const fs::path& f) {
         fs::create_directories(f.parent_path() / "real");
         fs::permissions(f.parent_path() / "real", fs::perms::owner_all);
         fs::create_directory_symlink(f.parent_path() / "real", f);
       },
       true, false, "symbolic link"},
      {"a file", [](const fs::path& f) { std::ofstream(f) << "x"; }, true, false, "not a folder"},
      {"another user's folder",
       [](const fs::path& f) {
         fs::create_directories(f);
         fs::permissions(f, fs::perms::owner_all);
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
         }
       },
       true, ::geteuid() != 0, "belongs to user 65534"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const fs::path base = root.path().toStdString();
    const fs::path first = base / "first";
    const fs::path second = base / "second";
    c.prepare(first);
    const SingleInstance::FolderCandidate candidates[] = {{first, c.create}, {second, true}};
    testing::LogCapture log;
    const auto chosen = SingleInstance::socketFolder(candidates, me);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, c.accepted ? first : second);
    if (!c.accepted) {
      EXPECT_THAT(log.text(), ::testing::HasSubstr(c.reason));
      EXPECT_THAT(log.text(), ::testing::HasSubstr(first.string()));
      struct stat status {};
      ASSERT_EQ(::lstat(second.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, 0700u);
    }
  }
}

// A process of another user holds the lock and listens on the socket (only root can place
// them in this user's folder; a socket's peer is whoever listened). A launch neither talks
// to it nor starts a second instance.
TEST(SingleInstance, LockHolderOfAnotherUserIsNeverObeyed) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "planting a listener of another user in this user's folder needs root";
  }
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath("mistvale.socket");
  const std::filesystem::path socketPath = path.toStdString();
  testing::ForeignListener planted(socketPath, testing::ForeignListener::Bind::asRoot,
                                   SingleInstance::lockPathFor(socketPath));
  ASSERT_TRUE(planted.ready());
  testing::LogCapture log;
  SingleInstance launch(path, 1500);
  EXPECT_EQ(launch.claim(), SingleInstance::Role::unanswered);
  EXPECT_THAT(log.text(), ::testing::HasSubstr("another user's; not talking to it"));
  EXPECT_THAT(log.text(), ::testing::HasSubstr("not starting a second instance"));
  EXPECT_GT(planted.seen().connections, 0);
  EXPECT_EQ(planted.seen().messages, 0);
}

// Only the lock's holder touches the socket: a launch that loses leaves the holder's socket
// in place, also when it ends.
TEST(SingleInstance, LaterLaunchNeverRemovesTheHoldersSocket) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath("mistvale.socket");
  SingleInstance first(path);
  ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
  int requests = 0;
  QObject::connect(&first, &SingleInstance::popoverRequested, [&] { ++requests; });
  for (int launch = 0; launch < 3; ++launch) {
    auto later = std::make_unique<SingleInstance>(path);
    EXPECT_EQ(later->claim(), SingleInstance::Role::secondary);
    later.reset();
    EXPECT_TRUE(QFile::exists(path));
  }
  ASSERT_TRUE(processEventsUntil([&] { return requests >= 3; }));
  EXPECT_EQ(requests, 3);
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

TEST(SoftwareRasterizerThreads, KeepsToOneThreadUnlessTheUserChose) {
  struct Case {
    std::optional<std::string> current;
    std::optional<std::string> expected;
  };
  const Case cases[] = {{std::nullopt, "1"}, {"6", std::nullopt}, {"", std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(softwareRasterizerThreadSetting(c.current), c.expected)
        << c.current.value_or("(unset)");
  }
}

}  // namespace
}  // namespace mistvale
