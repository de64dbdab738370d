// The popover's frame and header on Qt's offscreen platform.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <vector>

#include "app/popover/menu_bar_popover_content_view.h"
#include "app/popover/menu_bar_popover_view.h"
#include "app/popover/popover_atmosphere_section.h"
#include "app/popover/popover_header_view.h"
#include "app/popover/popover_middle_area.h"
#include "app/popover/popover_symbols.h"
#include "app/popover/popover_text.h"
#include "app/popover/popover_toys_effects_section.h"
#include "app_state/app_state_fakes.h"
#include "core/app/app_state.h"
#include "core/localization/mistvale_strings.h"
#include "platform/desktop/desktop_color_scheme.h"
#include "support/log_capture.h"
#include "support/offscreen_application.h"
#include "support/runtime/manual_executor.h"

namespace mistvale {
namespace {

// Registered while statics are initialised, so the Qt application is set up before the first test
// builds a widget. GoogleTest takes ownership of the environment, which is why nothing here
// deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new testing::OffscreenApplication<QApplication>("mistvale_popover_widgets_tests", 2));

const QColor kAccent(10, 132, 255);

// Builds the expectation from the same string table and conversion, so these checks prove that the
// right key and language were chosen, not how the text is worded. The tests that compare with
// literals such as "Pause" pin the wording.
QString expectedText(MistvaleStringKey key, ResolvedLanguage language) {
  return popoverText(MistvaleStrings{language}.text(key));
}

// Lets posted layout requests and deferred renderings run.
void settle() {
  // One pass is not enough when handling an event posts another, as when a resized section leads
  // to a new measurement and that to a new height. Three passes are a fixed bound, so a longer
  // chain could still be pending on return.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// A middle section of a given height, as the settings sections will be.
class FixedSection final : public PopoverSection {
public:
  // The fixed size makes the expected middle height plain arithmetic: a section of 280 gives 300
  // once 20 of padding is added.
  explicit FixedSection(int height) { setFixedSize(200, height); }
  void present(const PopoverRendering&) override { ++renderings; }
  int renderings = 0;
};

// A content view with recording actions and a settings record of its own.
struct ContentHarness {
  // The callbacks capture this, so a harness must stay where it was built and not be copied or
  // moved. They only record: a click changes neither viewState nor settings, and a test has to
  // edit those and call render() to see the next state.
  explicit ContentHarness(ColorScheme scheme = ColorScheme::light)
      : view(PopoverAppearance::make(scheme, kAccent),
             PopoverExpandedGroups{.showSystemOptions = false, .showGestureGuide = false}) {
    actions.onSelectLanguage = [this](ResolvedLanguage language) { languages.push_back(language); };
    actions.onTogglePause = [this] { ++pauseToggles; };
    binding.get = [this] { return settings; };
    binding.set = [this](const SnowSettings& s) { settings = s; };
    // isVisible() is true only for a child whose window is shown, so the notice checks depend on
    // this.
    view.show();
  }

  // The default cap of 660 leaves the middle at most 556, and std::nullopt lifts the limit. It
  // settles before returning, so sizes and texts can be read right away.
  void render(std::optional<double> cap = 660) {
    view.present(viewState, binding, actions, cap);
    settle();
  }
  PopoverHeaderView& header() { return *view.header(); }

  MenuBarPopoverViewState viewState;
  SnowSettings settings;
  SettingsBinding binding;
  MenuBarPopoverActions actions;
  std::vector<ResolvedLanguage> languages;
  int pauseToggles = 0;
  // Declared last so that it is destroyed first, while the members its callbacks refer to still
  // exist.
  MenuBarPopoverContentView view;
};

struct CapCase {
  double visibleHeight;
  double cap;
};
// The cap is the visible height less 96, held between 440 and 660. 900 would give 804 and is cut
// to 660, 700 gives 604, 536 lands exactly on 440, and both 400 and 0 are raised to it.
constexpr CapCase kCapCases[] = {{900, 660}, {700, 604}, {536, 440}, {400, 440}, {0, 440}};

TEST(MenuBarPopoverContentView, HeightCapFollowsTheScreensVisibleHeight) {
  for (const auto& c : kCapCases) {
    SCOPED_TRACE(c.visibleHeight);
    EXPECT_DOUBLE_EQ(MenuBarPopoverContentView::maxPopoverHeightForVisibleHeight(c.visibleHeight),
                     c.cap);
  }
}

TEST(MenuBarPopoverContentView, HasTheFixedWidth) {
  ContentHarness h;
  h.render();
  EXPECT_EQ(h.view.width(), 338);
  EXPECT_EQ(h.view.middle()->width(), 338);
}

TEST(MenuBarPopoverContentView, MiddleFollowsItsMeasuredContentUpToTheCap) {
  ContentHarness h;
  auto* section = new FixedSection(280);
  h.view.addMiddleSection(section);
  h.render(660);
  // The content reports its height with the padding above and below.
  EXPECT_DOUBLE_EQ(h.view.middle()->measuredMiddleHeight(), 300);
  EXPECT_EQ(h.view.middle()->height(), 300);
  const int narrowWidth = h.view.middle()->column()->width();

  section->setFixedHeight(880);
  settle();
  EXPECT_DOUBLE_EQ(h.view.middle()->measuredMiddleHeight(), 900);
  // The chrome around the middle takes 104 of the 660, which leaves 556 for content that is 900
  // tall, so the rest has to be scrolled.
  EXPECT_EQ(h.view.middle()->height(), 556);
  EXPECT_GT(h.view.middle()->verticalScrollBar()->maximum(), 0);
  // The column keeps its width when the scroll bar appears, so its height cannot swing.
  EXPECT_EQ(h.view.middle()->column()->width(), narrowWidth);

  // A cap below the chrome and the floor still leaves 240 points.
  h.render(300);
  // 300 less 104 would be 196, so the floor of 240 decides here.
  EXPECT_EQ(h.view.middle()->height(), 240);
}

TEST(MenuBarPopoverContentView, WithoutACapTheMiddleIsAsTallAsItsContent) {
  ContentHarness h;
  h.view.addMiddleSection(new FixedSection(880));
  h.render(std::nullopt);
  EXPECT_EQ(h.view.middle()->height(), 900);
  EXPECT_DOUBLE_EQ(h.view.middle()->measuredMiddleHeight(), 0);
  EXPECT_EQ(h.view.middle()->verticalScrollBar()->maximum(), 0);
}

TEST(MenuBarPopoverContentView, SectionsAreRenderedAndSeparatedByDividers) {
  ContentHarness h;
  auto* first = new FixedSection(40);
  auto* second = new FixedSection(40);
  h.view.addMiddleSection(first);
  h.view.addMiddleSection(second);
  h.render();
  h.render();
  // Two render() calls give exactly two renderings per section, so neither adding a section nor
  // settling the layout may trigger one of its own.
  EXPECT_EQ(first->renderings, 2);
  EXPECT_EQ(second->renderings, 2);
  // Two sections, one divider (1 point), three gaps of 10 and the padding of 10 twice.
  EXPECT_DOUBLE_EQ(h.view.middle()->measuredMiddleHeight(), 40 + 10 + 1 + 10 + 40 + 20);
}

TEST(MenuBarPopoverContentView, ViewLocalStateSurvivesRerendering) {
  ContentHarness h;
  // Both flags start as false in the harness and are set once, before the first render. They
  // belong to the view and not to the view state, so present() must leave them alone.
  h.view.setShowSystemOptions(true);
  h.view.setShowGestureGuide(true);
  h.render();
  h.render();
  EXPECT_TRUE(h.view.showSystemOptions());
  EXPECT_TRUE(h.view.showGestureGuide());
}

struct DotCase {
  const char* name;
  std::optional<RenderPauseReason> pauseReason;
  bool playMode;
  // A pointer to member names the colour without fixing its value, so one table serves both the
  // light and the dark appearance.
  QColor PopoverAppearance::*color;
};
// The fourth row sets both inputs and expects orange, so a pause reason outranks play mode; play
// mode in turn outranks the plain running state.
const DotCase kDotCases[] = {
    {"running", std::nullopt, false, &PopoverAppearance::green},
    {"play mode", std::nullopt, true, &PopoverAppearance::cyan},
    {"paused", RenderPauseReason::userPaused, false, &PopoverAppearance::orange},
    {"paused in play mode", RenderPauseReason::systemSleep, true, &PopoverAppearance::orange},
    {"no compositing manager", RenderPauseReason::noCompositor, false, &PopoverAppearance::orange},
};

TEST(PopoverHeaderView, StatusDotTakesTheColourOfTheState) {
  for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
    const auto appearance = PopoverAppearance::make(scheme, kAccent);
    for (const auto& c : kDotCases) {
      SCOPED_TRACE(c.name);
      ContentHarness h(scheme);
      h.viewState.pauseReason = c.pauseReason;
      h.viewState.isPlayModeActive = c.playMode;
      h.render();
      EXPECT_EQ(h.header().statusDot()->color(), appearance.*c.color);
    }
  }
  // The three colours are told apart in each appearance.
  for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
    const auto a = PopoverAppearance::make(scheme, kAccent);
    EXPECT_NE(a.orange, a.cyan);
    EXPECT_NE(a.cyan, a.green);
    EXPECT_NE(a.green, a.orange);
  }
}

TEST(PopoverHeaderView, TextsAreTheStringTablesInBothLanguages) {
  for (ResolvedLanguage language : allCases<ResolvedLanguage>()) {
    SCOPED_TRACE(rawValue(language));
    const MistvaleStrings strings{language};
    ContentHarness h;
    h.viewState.resolvedLanguage = language;
    h.viewState.activeFPS = 30;
    h.render();
    EXPECT_EQ(h.header().titleLabel()->text(),
              expectedText(MistvaleStringKey::brandName, language));
    EXPECT_EQ(h.header().statusText()->text(), QString::fromStdString(strings.activeFPSStatus(30)));
    EXPECT_EQ(h.header().pauseButton()->text(),
              expectedText(MistvaleStringKey::buttonPause, language));

    // Play mode replaces the frame rate with its hint, while the button label follows
    // settings.isPaused. No pause reason is set yet, so a paused setting alone does not change the
    // status text.
    h.viewState.isPlayModeActive = true;
    h.settings.isPaused = true;
    h.render();
    EXPECT_EQ(h.header().statusText()->text(),
              expectedText(MistvaleStringKey::statusPlayModeHint, language));
    EXPECT_EQ(h.header().pauseButton()->text(),
              expectedText(MistvaleStringKey::buttonResume, language));

    // Play mode is still active in this loop, so each reason must also displace the play mode
    // hint.
    for (RenderPauseReason reason : allCases<RenderPauseReason>()) {
      h.viewState.pauseReason = reason;
      h.render();
      EXPECT_EQ(h.header().statusText()->text(), popoverText(strings.pauseReasonLabel(reason)));
    }
    // The switch names its languages the same way in both interface languages.
    EXPECT_EQ(h.header().languageSwitch()->button(ResolvedLanguage::zhHans)->text(), "中文");
    EXPECT_EQ(h.header().languageSwitch()->button(ResolvedLanguage::en)->text(), "EN");
  }
}

TEST(PopoverHeaderView, FailedSettingsSaveShowsANoticeUntilASaveSucceeds) {
  for (const auto language : {ResolvedLanguage::en, ResolvedLanguage::zhHans}) {
    SCOPED_TRACE(static_cast<int>(language));
    ContentHarness h;
    h.viewState.resolvedLanguage = language;
    h.render();
    EXPECT_FALSE(h.header().settingsNotice()->isVisible());
    const int heightWithout = h.header().height();

    h.viewState.settingsSaveFailed = true;
    h.render();
    EXPECT_TRUE(h.header().settingsNotice()->isVisible());
    EXPECT_EQ(h.header().settingsNotice()->text(),
              expectedText(MistvaleStringKey::noticeSettingsNotSaved, language));
    EXPECT_GT(h.header().height(), heightWithout);

    h.viewState.settingsSaveFailed = false;
    h.render();
    EXPECT_FALSE(h.header().settingsNotice()->isVisible());
    EXPECT_EQ(h.header().height(), heightWithout);
  }
}

TEST(PopoverHeaderView, PauseButtonFollowsTheSettingAloneAndAsksOnce) {
  // A fullscreen application, or a desktop without a compositing manager, pauses the scene
  // while the setting is not paused.
  const std::pair<RenderPauseReason, const char*> cases[] = {
      {RenderPauseReason::fullscreenApp, "Fullscreen Paused"},
      {RenderPauseReason::noCompositor, "Waiting for Compositor"},
  };
  for (const auto& [reason, status] : cases) {
    SCOPED_TRACE(status);
    ContentHarness h;
    h.viewState.pauseReason = reason;
    h.render();
    EXPECT_EQ(h.header().statusText()->text(), status);
    EXPECT_EQ(h.header().pauseButton()->text(), "Pause");
    EXPECT_EQ(h.header().pauseSymbol(), "pause.fill");

    QTest::mouseClick(h.header().pauseButton(), Qt::LeftButton);
    EXPECT_EQ(h.pauseToggles, 1);
    // The button does not change itself; the next settings value does.
    EXPECT_EQ(h.header().pauseButton()->text(), "Pause");
    h.settings.isPaused = true;
    h.render();
    EXPECT_EQ(h.header().pauseButton()->text(), "Resume");
    EXPECT_EQ(h.header().pauseSymbol(), "play.fill");
    EXPECT_EQ(h.header().statusText()->text(), status);
    EXPECT_EQ(h.pauseToggles, 1);
  }
}

TEST(PopoverHeaderView, LanguageSwitchAsksForTheLanguagePressedEvenWhenShown) {
  ContentHarness h;
  h.render();
  auto* english = h.header().languageSwitch()->button(ResolvedLanguage::en);
  auto* chinese = h.header().languageSwitch()->button(ResolvedLanguage::zhHans);
  EXPECT_TRUE(english->isSelectedLanguage());
  EXPECT_FALSE(chinese->isSelectedLanguage());

  QTest::mouseClick(english, Qt::LeftButton);
  EXPECT_THAT(h.languages, ::testing::ElementsAre(ResolvedLanguage::en));
  QTest::mouseClick(chinese, Qt::LeftButton);
  EXPECT_THAT(h.languages, ::testing::ElementsAre(ResolvedLanguage::en, ResolvedLanguage::zhHans));
  // The highlight moves only with the next view state.
  EXPECT_TRUE(english->isSelectedLanguage());
  h.viewState.resolvedLanguage = ResolvedLanguage::zhHans;
  h.render();
  EXPECT_TRUE(chinese->isSelectedLanguage());
  EXPECT_FALSE(english->isSelectedLanguage());
  EXPECT_EQ(h.languages.size(), 2u);
}

TEST(PopoverHeaderView, RenderingCallsNoAction) {
  ContentHarness h;
  for (ResolvedLanguage language : allCases<ResolvedLanguage>()) {
    h.viewState.resolvedLanguage = language;
    // Flipping the setting alters the pause button on each pass. Updating a control from a
    // rendering must not count as a press, or showing a state would change it.
    h.settings.isPaused = !h.settings.isPaused;
    h.render();
  }
  EXPECT_TRUE(h.languages.empty());
  EXPECT_EQ(h.pauseToggles, 0);
}

TEST(PopoverSymbols, RendersTintedSymbolsAndRefusesUnknownNames) {
  // 16 points at a ratio of 2 give a pixmap of 32 by 32 pixels, so (16, 16) below is the middle in
  // pixels, not in points.
  const QPixmap snowflake = popoverSymbol("snowflake", 16, Qt::red, 2.0);
  ASSERT_FALSE(snowflake.isNull());
  EXPECT_EQ(snowflake.size(), QSize(32, 32));
  const QImage image = snowflake.toImage();
  // The centre of the snowflake is drawn, and drawn in the tint.
  const QColor centre = image.pixelColor(16, 16);
  EXPECT_GT(centre.alpha(), 200);
  EXPECT_EQ(centre.red(), 255);
  EXPECT_EQ(centre.green(), 0);

  // Must exist before the failing call to catch its message; the null pixmap alone would not show
  // that the name was reported.
  testing::LogCapture log;
  EXPECT_TRUE(popoverSymbol("no.such.symbol", 16, Qt::red, 1.0).isNull());
  EXPECT_THAT(log.text(), ::testing::HasSubstr("no symbol named no.such.symbol"));
}

TEST(DesktopColorScheme, ReadsThePortalValueAndThePalette) {
  EXPECT_EQ(DesktopColorScheme::fromPortalValue(1), ColorScheme::dark);
  EXPECT_EQ(DesktopColorScheme::fromPortalValue(2), ColorScheme::light);
  // 0 and 7 yield no scheme instead of a default, so a caller can tell a missing preference from a
  // definite light or dark and look elsewhere, for instance at the palette.
  EXPECT_FALSE(DesktopColorScheme::fromPortalValue(0).has_value());
  EXPECT_FALSE(DesktopColorScheme::fromPortalValue(7).has_value());
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(30, 30, 30));
  EXPECT_EQ(DesktopColorScheme::fromPalette(dark), ColorScheme::dark);
  QPalette light;
  light.setColor(QPalette::Window, QColor(240, 240, 240));
  EXPECT_EQ(DesktopColorScheme::fromPalette(light), ColorScheme::light);
}

// The root view over an application state with fake services.
struct RootHarness {
  // Members are built in declaration order, and this chain relies on it: journal before the fakes
  // that take it, preferred before language, and all of them before state, which must exist before
  // view. Destruction runs backwards, so the view goes before the state it shows.
  RootHarness()
      : platform(journal),
        defaults(journal),
        language([] { return std::nullopt; }, preferred),
        state(platform.environment(defaults, language, executor)),
        view(
            state, [this] { ++quits; }, ColorScheme::light) {
    state.start();
    view.show();
  }

  testing::Journal journal;
  testing::FakePlatform platform;
  testing::FakeUserDefaults defaults;
  testing::FakePreferredLanguages preferred;
  InterfaceLanguage language;
  ManualExecutor executor;
  AppState state;
  int quits = 0;
  MenuBarPopoverView view;
};

TEST(MenuBarPopoverView, ControlsActOnTheStateAndShowItsNextState) {
  RootHarness h;
  // The reference is taken once and used to the end, so the header has to survive a change of
  // language and update its labels in place.
  PopoverHeaderView& header = *h.view.content()->header();
  EXPECT_EQ(header.pauseButton()->text(), "Pause");

  QTest::mouseClick(header.pauseButton(), Qt::LeftButton);
  // The setting is checked before settle() because the click writes it at once; the label is
  // checked after settle() because the view may render later.
  EXPECT_TRUE(h.state.settings().isPaused);
  settle();
  EXPECT_EQ(header.pauseButton()->text(), "Resume");

  QTest::mouseClick(header.languageSwitch()->button(ResolvedLanguage::zhHans), Qt::LeftButton);
  EXPECT_EQ(h.state.settings().appLanguage, AppLanguage::zhHans);
  settle();
  EXPECT_EQ(header.pauseButton()->text(), "继续");
  EXPECT_TRUE(header.languageSwitch()->button(ResolvedLanguage::zhHans)->isSelectedLanguage());

  // Plays the part of the overlay reporting why rendering is paused. The expected text is Chinese
  // because the language was switched above, so a later state change must keep that choice.
  h.platform.overlayController->onPolicySummaryChanged(RenderPauseReason::displaySleep, 60);
  settle();
  EXPECT_EQ(header.statusText()->text(), "显示器已休眠");
}

TEST(MenuBarPopoverView, FollowsTheDesktopsAppearance) {
  RootHarness h;
  // The root view takes its accent from the application palette, not from kAccent, so the expected
  // appearance has to use the same source.
  const QColor accent = QApplication::palette().color(QPalette::Highlight);
  h.view.setColorScheme(ColorScheme::dark);
  EXPECT_EQ(h.view.content()->appearance(), PopoverAppearance::make(ColorScheme::dark, accent));
  EXPECT_EQ(h.view.content()->header()->statusDot()->color(),
            PopoverAppearance::make(ColorScheme::dark, accent).green);
  h.view.setColorScheme(ColorScheme::light);
  EXPECT_EQ(h.view.content()->header()->statusDot()->color(),
            PopoverAppearance::make(ColorScheme::light, accent).green);
}

TEST(MenuBarPopoverView, FollowsTheHeightCapOfTheScreenItOpensOn) {
  RootHarness h;
  h.view.content()->addMiddleSection(new FixedSection(880));
  // A visible height of 700 gives a cap of 604, and the chrome takes 104 of that. With 900 the cap
  // stops at 660, which leaves 556.
  h.state.preparePopoverOpening(700);
  h.view.refresh();
  settle();
  EXPECT_EQ(h.view.content()->middle()->height(), 604 - 104);
  // No refresh() this time: the new cap has to reach the view through the state's own change.
  h.state.preparePopoverOpening(900);
  settle();
  EXPECT_EQ(h.view.content()->middle()->height(), 556);
}

TEST(MenuBarPopoverView, SectionsWriteTheStateAndADraggedSliderKeepsItsHandle) {
  RootHarness h;
  auto* atmosphere = h.view.content()->findChild<PopoverAtmosphereSection*>();
  ASSERT_NE(atmosphere, nullptr);
  PopoverSliderRow* row = atmosphere->row(PopoverAtmosphereSection::density);
  PopoverSlider* density = row->slider();
  // Marks the handle as held without any mouse events, and setValue() then acts like a drag. The
  // slider counts in thousandths, so 300 is stored as 0.3 and 310 as 0.31.
  density->setSliderDown(true);
  density->setValue(300);
  EXPECT_DOUBLE_EQ(h.state.settings().density, 0.3);
  // The second write comes before events are processed, so any rendering still queued from the
  // first meets a handle that has already moved on.
  density->setValue(310);
  settle();
  // The renderings that followed the two writes left the held handle where the user put it,
  // and the label shows the stored value.
  EXPECT_EQ(density->value(), 310);
  EXPECT_DOUBLE_EQ(h.state.settings().density, 0.31);
  EXPECT_EQ(row->valueLabel()->text(), "1420");
  density->setSliderDown(false);

  // A switch that acts through the state: snow on windows and icicles go off together.
  auto* effects = h.view.content()->findChild<PopoverToysEffectsSection*>();
  ASSERT_NE(effects, nullptr);
  PopoverSwitch* windowSnow = effects->row(PopoverToysEffectsSection::windowSnow)->toggle();
  // A click only toggles, so the switch must start on for the click to turn it off.
  ASSERT_TRUE(windowSnow->isOn());
  QTest::mouseClick(windowSnow, Qt::LeftButton, {}, windowSnow->rect().center());
  EXPECT_FALSE(h.state.settings().accumulationEnabled);
  EXPECT_FALSE(h.state.settings().iciclesEnabled);
  settle();
  EXPECT_FALSE(windowSnow->isOn());
  // This opacity belongs to another section than the switch and still drops to 0.45, because both
  // sections render from the same state.
  EXPECT_DOUBLE_EQ(atmosphere->snowDepthOpacity(), 0.45);
}

// Pictures of the header to look at: English and Chinese, light and dark.
TEST(PopoverHeaderView, Screenshots) {
  const QString folder = QStringLiteral(MISTVALE_POPOVER_ARTIFACT_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
    for (ResolvedLanguage language : allCases<ResolvedLanguage>()) {
      ContentHarness h(scheme);
      h.viewState.resolvedLanguage = language;
      h.viewState.activeFPS = 60;
      h.render();
      h.view.adjustSize();
      const QImage image = h.view.grab().toImage();
      ASSERT_FALSE(image.isNull());
      const QString suffix = QString("%1-%2.png")
                                 .arg(QString::fromLatin1(rawValue(language)))
                                 .arg(scheme == ColorScheme::dark ? "dark" : "light");
      const QString name = "popover-" + suffix;
      EXPECT_TRUE(image.save(QDir(folder).filePath(name)));
      const QImage header = h.header().grab().toImage();
      EXPECT_TRUE(header.save(QDir(folder).filePath("header-" + suffix)));
      // The status dot is drawn in green at its centre.
      PopoverStatusDotView* dot = h.header().statusDot();
      const QPoint centre = dot->mapTo(&h.view, dot->rect().center());
      // Widget positions are logical while the image is in device pixels. At a ratio of 2, a
      // centre at x = 20 is sampled at pixel 41: 20 * 2, rounded, plus 1.
      const qreal ratio = image.devicePixelRatio();
      const QColor pixel =
          image.pixelColor(QPoint(qRound(centre.x() * ratio) + 1, qRound(centre.y() * ratio) + 1));
      const QColor green = PopoverAppearance::make(scheme, kAccent).green;
      EXPECT_NEAR(pixel.green(), green.green(), 40) << name.toStdString();
      EXPECT_NEAR(pixel.red(), green.red(), 40) << name.toStdString();
    }
  }
}

}  // namespace
}  // namespace mistvale
