// The popover's sections on Qt's offscreen platform (the program's application is made by
// popover_content_view_test.cpp): each control asks once, nothing moves by itself, texts are
// the string table's, and pictures of a table of states go to the artifacts folder.

#include "app/popover/popover_sections.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <map>
#include <string>

#include "app/popover/menu_bar_popover_content_view.h"
#include "app/popover/popover_air_gestures_section.h"
#include "app/popover/popover_atmosphere_section.h"
#include "app/popover/popover_lights_section.h"
#include "app/popover/popover_middle_area.h"
#include "app/popover/popover_system_section.h"
#include "app/popover/popover_text.h"
#include "app/popover/popover_toy_pills.h"
#include "app/popover/popover_toys_effects_section.h"
#include "app/popover/popover_wallpaper_section.h"
#include "core/localization/mistvale_strings.h"
#include "core/popover/popover_value_labels.h"
#include "core/vocabulary/camera_error_messages.h"
#include "recording_popover_actions.h"

namespace mistvale {
namespace {

// Checks the sections of the popover by rendering them inside a real content view and acting on
// them as a user would. A harness owns the view state, the settings record and a map of recorded
// calls; a test edits the state, renders, finds a section by its type, then clicks or sets a
// control and reads back calls, settings or widget properties. Nothing a test changes in the state
// or settings reaches the widgets until the next rendering. Tables of cases drive the repetitive
// checks, and the last test saves pictures of chosen states.
const QColor kAccent(10, 132, 255);

// Delivers queued events in three rounds, because handling one event, such as a layout request,
// can post another. Geometry and visibility are read right after this, so a single round could
// leave them half updated.
void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// Builds the expected text through the same table and conversion that other expectations use, so a
// comparison checks which key and language a widget shows and not the wording itself.
QString tableText(MistvaleStringKey key, ResolvedLanguage language) {
  return popoverText(MistvaleStrings{language}.text(key));
}

// Looks a section up by its C++ type anywhere below the view. A missing section is recorded as a
// failure but does not stop the test: null is returned and a caller that dereferences it would
// crash. Tests keep the returned pointer across renderings, so they also depend on sections being
// updated in place and not rebuilt.
template <typename Section>
Section* find(MenuBarPopoverContentView& view) {
  auto* section = view.findChild<Section*>();
  EXPECT_NE(section, nullptr);
  return section;
}

// The whole content with its sections, actions that count their calls by name and a
// settings record of its own behind the binding.
struct SectionsHarness {
  // Starts with both expandable groups collapsed, so a test that needs the system options or the
  // gesture guide has to open them first. The color scheme is fixed here, when the view's
  // appearance is made; a test that wants the dark look must pass it in.
  explicit SectionsHarness(ColorScheme scheme = ColorScheme::light)
      : view(PopoverAppearance::make(scheme, kAccent),
             PopoverExpandedGroups{.showSystemOptions = false, .showGestureGuide = false}) {
    // Each action adds to the calls map under its own name, with the argument in parentheses where
    // the case table expects one, as in "onSelectTheme(firstSnow)".
    actions = testing::recordingPopoverActions(calls);
    // Both functions capture the harness by address, so a harness has to stay where it was built;
    // a copy would carry a binding that still reads and writes the first one.
    binding.get = [this] { return settings; };
    // Replaces the whole record and counts the write. Tests that assign to the settings field
    // directly bypass this function, which is why the counter reflects writes made through the
    // binding alone.
    binding.set = [this](const SnowSettings& s) {
      settings = s;
      ++settingsWrites;
    };
    // The sections go in before the view is shown, and the view has to be shown at all because a
    // child widget reports itself visible only when its ancestors are, and many checks and every
    // click ask for that.
    addPopoverSections(view);
    view.show();
  }

  // Hands the current state, settings binding and actions to the view and lets the events settle,
  // so that checks after it see the final layout. The optional cap limits the height: with 440 the
  // middle area gets 336, the rest going to the other parts of the popover. Without a value there
  // is no cap.
  void render(std::optional<double> cap = std::nullopt) {
    view.present(viewState, binding, actions, cap);
    settle();
  }
  // Every call recorded, as "name" → count; empty when nothing was called.
  [[nodiscard]] int totalCalls() const {
    int total = 0;
    for (const auto& [name, n] : calls)
      total += n;
    return total;
  }

  MenuBarPopoverViewState viewState;
  SnowSettings settings;
  SettingsBinding binding;
  MenuBarPopoverActions actions;
  std::map<std::string, int> calls;
  int settingsWrites = 0;
  // Declared last so that it is built after the state, settings and calls and destroyed before
  // them. The binding and the actions given to the view refer to those members, which therefore
  // outlive it.
  MenuBarPopoverContentView view;
};

// Requires a visible widget but deliberately not an enabled one, so that tests can also click
// disabled controls and see that nothing happens. The assertions leave this function alone: after
// a failure the calling test goes on without the click.
void click(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// One control, found in a rendered harness, and the one call a click on it must make.
struct ControlCase {
  const char* name;
  // Runs after the first rendering and returns the widget to click. It may change the harness and
  // render again when the control is hidden at first. The lambdas capture nothing, which is what
  // lets them convert to this plain function pointer.
  QWidget* (*control)(SectionsHarness&);
  // The recorder's key, including the argument. For a switch the argument is the opposite of the
  // stored value: window snow is on by default, so a click must ask for false.
  const char* expectedCall;
};

// The wallpaper entries depend on the state set by the test that walks this table: midnightPine is
// the active card there, and a wallpaper counts as applied so that the restore button is enabled.
// The switch entries depend on the default settings, so a changed default also changes the
// expected argument.
const ControlCase kControlCases[] = {
    {"play mode pill",
     [](SectionsHarness& h) -> QWidget* {
       return find<PopoverToyPills>(h.view)->pill(PopoverToyPills::playMode);
     },
     "onTogglePlayMode"},
    {"snowman pill",
     [](SectionsHarness& h) -> QWidget* {
       return find<PopoverToyPills>(h.view)->pill(PopoverToyPills::snowman);
     },
     "onBuildSnowman"},
    {"snowcat pill",
     [](SectionsHarness& h) -> QWidget* {
       return find<PopoverToyPills>(h.view)->pill(PopoverToyPills::snowcat);
     },
     "onSummonSnowcat"},
    {"santa pill",
     [](SectionsHarness& h) -> QWidget* {
       return find<PopoverToyPills>(h.view)->pill(PopoverToyPills::santa);
     },
     "onSummonSanta"},
    {"cozy cabin card",
     [](SectionsHarness& h) -> QWidget* {
       return find<PopoverWallpaperSection>(h.view)->card(WinterWallpaperPreset::cozyCabin);
     },
     "onSelectWallpaper(cozyCabin)"},
    {"active card asks again",
     [](SectionsHarness& h) -> QWidget* {
       return find<PopoverWallpaperSection>(h.view)->card(WinterWallpaperPreset::midnightPine);
     },
     "onSelectWallpaper(midnightPine)"},
    {"restore wallpaper",
     [](SectionsHarness& h) -> QWidget* {
       return find<PopoverWallpaperSection>(h.view)->restoreButton();
     },
     "onRestoreWallpaper"},
    {"selected theme asks again",
     [](SectionsHarness& h) -> QWidget* {
       return find<PopoverAtmosphereSection>(h.view)->card(SnowTheme::firstSnow);
     },
     "onSelectTheme(firstSnow)"},
    {"aurora theme",
     [](SectionsHarness& h) -> QWidget* {
       return find<PopoverAtmosphereSection>(h.view)->card(SnowTheme::auroraNight);
     },
     "onSelectTheme(auroraNight)"},
    {"clear snow",
     [](SectionsHarness& h) -> QWidget* {
       return find<PopoverToysEffectsSection>(h.view)->clearSnowButton();
     },
     "onClearAllSnow"},
    {"window snow off",
     [](SectionsHarness& h) -> QWidget* {
       return find<PopoverToysEffectsSection>(h.view)
           ->row(PopoverToysEffectsSection::windowSnow)
           ->toggle();
     },
     "onToggleAccumulationAndIcicles(false)"},
    {"tree off",
     [](SectionsHarness& h) -> QWidget* {
       return find<PopoverToysEffectsSection>(h.view)
           ->row(PopoverToysEffectsSection::christmasTree)
           ->toggle();
     },
     "onToggleChristmasTree(false)"},
    {"hold for play mode on",
     [](SectionsHarness& h) -> QWidget* {
       return find<PopoverToysEffectsSection>(h.view)
           ->row(PopoverToysEffectsSection::holdForPlayMode)
           ->toggle();
     },
     "onToggleHoldOptionForPlayMode(true)"},
    {"santa surprise off",
     [](SectionsHarness& h) -> QWidget* {
       return find<PopoverToysEffectsSection>(h.view)
           ->row(PopoverToysEffectsSection::santaSurprise)
           ->toggle();
     },
     "onToggleSantaAutoSurprise(false)"},
    {"frost on",
     [](SectionsHarness& h) -> QWidget* {
       return find<PopoverToysEffectsSection>(h.view)
           ->row(PopoverToysEffectsSection::frost)
           ->toggle();
     },
     "onToggleFrostVignette(true)"},
    {"cursor trail on",
     [](SectionsHarness& h) -> QWidget* {
       return find<PopoverToysEffectsSection>(h.view)
           ->row(PopoverToysEffectsSection::cursorTrail)
           ->toggle();
     },
     "onToggleCursorTrail(true)"},
    {"winter sounds on",
     [](SectionsHarness& h) -> QWidget* {
       return find<PopoverToysEffectsSection>(h.view)
           ->row(PopoverToysEffectsSection::winterSounds)
           ->toggle();
     },
     "onToggleSoundEffects(true)"},
    {"air gestures on",
     [](SectionsHarness& h) -> QWidget* {
       return find<PopoverAirGesturesSection>(h.view)->gesturesSwitch();
     },
     "onRequestAirGesturesToggle(true)"},
    {"launch at login on",
     [](SectionsHarness& h) -> QWidget* {
       // The row sits in a group that starts collapsed, and a click needs a visible widget. The
       // group is therefore opened and rendered again before the toggle is returned; without the
       // second rendering the row might not be laid out yet.
       auto* system = find<PopoverSystemSection>(h.view);
       h.view.setShowSystemOptions(true);
       h.render();
       return system->row(PopoverSystemSection::launchAtLogin)->toggle();
     },
     "onSetLaunchAtLogin(true)"},
    {"quit",
     [](SectionsHarness& h) -> QWidget* { return find<PopoverQuitButton>(h.view)->button(); },
     "onQuit"},
};

// Builds a new harness for each case, since counts from an earlier control would otherwise still
// be in the map and break the exact match.
TEST(PopoverSections, EachControlCallsItsActionOnceAndWritesNoSettings) {
  for (const auto& c : kControlCases) {
    SCOPED_TRACE(c.name);
    SectionsHarness h;
    // Makes one card already active, so that its case proves a click on the current choice is
    // still passed on.
    h.viewState.activeWallpaper = WinterWallpaperPreset::midnightPine;
    h.viewState.hasAppliedWallpaper = true;
    h.render();
    QWidget* control = c.control(h);
    click(control);
    // Matches the whole map: one entry with a count of one. A second call of the same action fails
    // on the count, and a call of any other action fails on the number of entries.
    EXPECT_THAT(h.calls, ::testing::ElementsAre(::testing::Pair(c.expectedCall, 1)));
    EXPECT_EQ(h.settingsWrites, 0);
  }
}

// The recorded cancel changes no state, so the confirmation is still shown after the first click
// and the second button can be clicked without another rendering.
TEST(PopoverSections, PrivacyConfirmationButtonsCallTheirActions) {
  SectionsHarness h;
  h.viewState.showGesturePrivacyConfirm = true;
  h.render();
  auto* gestures = find<PopoverAirGesturesSection>(h.view);
  click(gestures->cancelButton());
  click(gestures->enableCameraButton());
  // The map is ordered by name, so the pairs must be listed alphabetically and not in the order of
  // the clicks; here the two happen to agree.
  EXPECT_THAT(h.calls, ::testing::ElementsAre(::testing::Pair("onCancelAirGestures", 1),
                                              ::testing::Pair("onConfirmAirGestures", 1)));
}

// Shows that a click is a request only: switch and pill keep their look until the state behind
// them changes and is rendered. The recorded actions change nothing, which is what makes a control
// that moves by itself noticeable.
TEST(PopoverSections, ControlsNeverMoveThemselves) {
  SectionsHarness h;
  h.render();
  auto* effects = find<PopoverToysEffectsSection>(h.view);
  PopoverSwitch* tree = effects->row(PopoverToysEffectsSection::christmasTree)->toggle();
  // The later check would prove nothing if the switch were off from the start, so the test stops
  // here unless the default is on.
  ASSERT_TRUE(tree->isOn());
  click(tree);
  // The switch shows the stored value until a new state says otherwise.
  EXPECT_TRUE(tree->isOn());
  auto* pills = find<PopoverToyPills>(h.view);
  click(pills->pill(PopoverToyPills::playMode));
  EXPECT_FALSE(pills->pill(PopoverToyPills::playMode)->isSelectedPill());
  // Plays the part of the program answering the request: the pill becomes selected through the
  // reported state, not through the earlier click.
  h.viewState.isPlayModeActive = true;
  h.render();
  EXPECT_TRUE(pills->pill(PopoverToyPills::playMode)->isSelectedPill());
  for (auto pill : {PopoverToyPills::snowman, PopoverToyPills::snowcat, PopoverToyPills::santa})
    EXPECT_FALSE(pills->pill(pill)->isSelectedPill());
}

// Reuses one harness so that each rendering moves the widgets away from the values of the one
// before. Setting a slider or switch from code can emit the same change signals as a user's
// action, and this test fails if such a signal gets through as a call or a write.
TEST(PopoverSections, RenderingAnyStateCallsNothingAndWritesNothing) {
  SectionsHarness h;
  for (ResolvedLanguage language : allCases<ResolvedLanguage>()) {
    for (bool flag : {true, false}) {
      h.viewState.resolvedLanguage = language;
      h.viewState.isPlayModeActive = flag;
      h.viewState.airGesturesEnabled = flag;
      h.viewState.showGesturePrivacyConfirm = flag;
      h.viewState.launchAtLogin = flag;
      h.viewState.isApplyingWallpaper = flag;
      // Assigned directly, past the binding, so these changes leave the write counter at zero and
      // a count above that must come from the view.
      h.settings.lightsEnabled = flag;
      h.settings.density = flag ? 0.1 : 0.9;
      h.settings.lightBrightness = flag ? 0.3 : 1.0;
      h.settings.lightStyle = flag ? LightBulbStyle::nordicFrost : LightBulbStyle::warmFilament;
      h.settings.pauseInFullscreen = flag;
      // Alternates between a capped and an uncapped height, so that switching to and from the
      // limited layout is covered as well.
      h.render(flag ? std::optional<double>(440) : std::nullopt);
    }
  }
  EXPECT_EQ(h.totalCalls(), 0);
  EXPECT_EQ(h.settingsWrites, 0);
}

// Sends each pill a context menu event and looks at the active popup. The snowman pill must open
// its own menu, the others none.
TEST(PopoverSections, OnlyTheSnowmanPillHasAContextMenu) {
  SectionsHarness h;
  h.render();
  auto* pills = find<PopoverToyPills>(h.view);
  for (auto which : {PopoverToyPills::playMode, PopoverToyPills::snowman, PopoverToyPills::snowcat,
                     PopoverToyPills::santa}) {
    PopoverPillButton* pill = pills->pill(which);
    SCOPED_TRACE(pill->objectName().toStdString());
    QContextMenuEvent event(QContextMenuEvent::Mouse, pill->rect().center(),
                            pill->mapToGlobal(pill->rect().center()));
    // Delivered synchronously, so the menu has to open without running an event loop of its own;
    // otherwise this call would not return while the menu is open, and nothing here could close
    // it.
    QApplication::sendEvent(pill, &event);
    settle();
    QWidget* popup = QApplication::activePopupWidget();
    if (which == PopoverToyPills::snowman) {
      // Fatal checks, because the next lines take the first action of the menu and would fail
      // badly on an empty one.
      ASSERT_EQ(popup, pills->snowmanMenu());
      ASSERT_EQ(pills->snowmanMenu()->actions().size(), 1);
      // The literal English text holds because the test leaves the language of the view state at
      // its default.
      EXPECT_EQ(pills->snowmanMenu()->actions().front()->text(), "Clear Snowmen");
      pills->snowmanMenu()->actions().front()->trigger();
      // Triggering an action from code does not close the menu. Left open, it would be the active
      // popup for the pills that follow in the loop and fail their check for none.
      pills->snowmanMenu()->close();
      settle();
    } else {
      EXPECT_EQ(popup, nullptr);
      // With this policy the event stops at the pill. Under Qt's NoContextMenu policy its handling
      // would be passed on to the parent widget.
      EXPECT_EQ(pill->contextMenuPolicy(), Qt::PreventContextMenu);
    }
  }
  // A primary click on the Snowman pill builds a snowman and opens no menu.
  click(pills->pill(PopoverToyPills::snowman));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  // Listed in the map's alphabetical order: the clear action was triggered first, yet its name
  // sorts after the build action.
  EXPECT_THAT(h.calls, ::testing::ElementsAre(::testing::Pair("onBuildSnowman", 1),
                                              ::testing::Pair("onClearSnowmen", 1)));
}

TEST(PopoverSections, WhileApplyingAWallpaperCardsAndRestoreIgnoreClicks) {
  SectionsHarness h;
  h.viewState.isApplyingWallpaper = true;
  // Without an applied wallpaper the restore button would be disabled anyway; setting this leaves
  // the running change as the sole reason for it.
  h.viewState.hasAppliedWallpaper = true;
  h.viewState.activeWallpaper = WinterWallpaperPreset::auroraPeaks;
  h.render();
  auto* wallpaper = find<PopoverWallpaperSection>(h.view);
  for (WinterWallpaperPreset preset : allCases<WinterWallpaperPreset>()) {
    EXPECT_FALSE(wallpaper->card(preset)->isEnabled());
    // A disabled card is still visible, so the click helper accepts it and really sends the mouse
    // events.
    click(wallpaper->card(preset));
  }
  EXPECT_FALSE(wallpaper->restoreButton()->isEnabled());
  click(wallpaper->restoreButton());
  EXPECT_EQ(h.totalCalls(), 0);
  // The card of the previous wallpaper stays active until the new one is reported.
  EXPECT_TRUE(wallpaper->card(WinterWallpaperPreset::auroraPeaks)->isActiveCard());
}

// One row of the truth table for the restore button, with the two state flags as input and the
// expected enabled state last.
struct RestoreCase {
  bool hasApplied;
  bool applying;
  bool enabled;
};
// Covers all four combinations. The button is enabled for {true, false} alone: a wallpaper was
// applied and no change is running.
constexpr RestoreCase kRestoreCases[] = {
    {false, false, false}, {false, true, false}, {true, true, false}, {true, false, true}};

TEST(PopoverSections, RestoreIsEnabledOnlyAfterAnApplyAndNotWhileApplying) {
  for (const auto& c : kRestoreCases) {
    SectionsHarness h;
    h.viewState.hasAppliedWallpaper = c.hasApplied;
    h.viewState.isApplyingWallpaper = c.applying;
    h.render();
    EXPECT_EQ(find<PopoverWallpaperSection>(h.view)->restoreButton()->isEnabled(), c.enabled);
  }
}

// Begins with no active wallpaper, where no card may be marked, then sets one and compares every
// card, so that a mark left on a second card would fail too.
TEST(PopoverSections, ExactlyTheActiveWallpaperCardIsActiveAndTheNoticeShowsOnlyWhenSet) {
  SectionsHarness h;
  h.render();
  auto* wallpaper = find<PopoverWallpaperSection>(h.view);
  for (WinterWallpaperPreset preset : allCases<WinterWallpaperPreset>())
    EXPECT_FALSE(wallpaper->card(preset)->isActiveCard());
  EXPECT_FALSE(wallpaper->notice()->isVisible());
  h.viewState.activeWallpaper = WinterWallpaperPreset::cozyCabin;
  h.viewState.wallpaperNotice = MistvaleStringKey::wallpaperApplyFailedNotice;
  h.render();
  for (WinterWallpaperPreset preset : allCases<WinterWallpaperPreset>())
    EXPECT_EQ(wallpaper->card(preset)->isActiveCard(), preset == WinterWallpaperPreset::cozyCabin);
  EXPECT_TRUE(wallpaper->notice()->isVisible());
  EXPECT_EQ(wallpaper->notice()->text(), "Could not switch wallpaper. Please try again.");
  // A notice longer than two lines ends at the second.
  h.viewState.wallpaperNotice = MistvaleStringKey::airGesturesGuideLines;
  h.render();
  EXPECT_EQ(wallpaper->notice()->lineCount(), 2);
}

// Drives each control that writes a setting directly and compares the stored value after every
// step. These controls go through the binding and must not call an action, the reverse of the
// switches in the control table.
TEST(PopoverSections, SlidersAndPlainSwitchesWriteThroughTheBinding) {
  SectionsHarness h;
  h.view.setShowSystemOptions(true);
  h.render();
  auto* atmosphere = find<PopoverAtmosphereSection>(h.view);
  auto* lights = find<PopoverLightsSection>(h.view);
  auto* system = find<PopoverSystemSection>(h.view);

  // Slider positions are whole steps and the setting is a fraction: position 250 is stored as 0.25
  // and 1000 as 1.0. A Qt slider reports a change only when its value differs, so the positions
  // set here must not equal the starting ones, or the write would be missing from the count.
  atmosphere->row(PopoverAtmosphereSection::density)->slider()->setValue(250);
  EXPECT_DOUBLE_EQ(h.settings.density, 0.25);
  atmosphere->row(PopoverAtmosphereSection::wind)->slider()->setValue(1000);
  EXPECT_DOUBLE_EQ(h.settings.wind, 1.0);
  atmosphere->row(PopoverAtmosphereSection::snowDepth)->slider()->setValue(0);
  EXPECT_DOUBLE_EQ(h.settings.accumulationDepth, 0.0);
  // The Glow slider runs from 20 % to 100 %.
  lights->glowRow()->slider()->setValue(0);
  EXPECT_DOUBLE_EQ(h.settings.lightBrightness, 0.2);
  // The upper end of a range that does not start at zero: the lowest position gives 0.2 and the
  // last step 1.0, so the steps are spread over the 0.8 between them.
  lights->glowRow()->slider()->setValue(PopoverSlider::kSteps);
  EXPECT_DOUBLE_EQ(h.settings.lightBrightness, 1.0);
  click(lights->lightsSwitch());
  EXPECT_FALSE(h.settings.lightsEnabled);
  // Turns the lights back on directly, without adding to the write count, and renders, because the
  // two pickers are hidden while the lights are off and are about to be clicked.
  h.settings.lightsEnabled = true;
  h.render();
  // Segments are counted from zero, so index 2 is the third one. They follow the order of the
  // enum's cases, which is why the index can be matched with a style.
  QTest::mouseClick(lights->stylePicker(), Qt::LeftButton, {},
                    lights->stylePicker()->segmentRect(2).center());
  EXPECT_EQ(h.settings.lightStyle, LightBulbStyle::microFairy);
  QTest::mouseClick(lights->effectPicker(), Qt::LeftButton, {},
                    lights->effectPicker()->segmentRect(3).center());
  EXPECT_EQ(h.settings.lightEffect, LightEffectMode::warmWave);
  // These three switches are on by default, so one click on each must store false.
  click(system->row(PopoverSystemSection::pauseInFullscreen)->toggle());
  EXPECT_FALSE(h.settings.pauseInFullscreen);
  click(system->row(PopoverSystemSection::lowPowerThrottle)->toggle());
  EXPECT_FALSE(h.settings.lowPowerThrottle);
  click(system->row(PopoverSystemSection::restoreWallpaperOnQuit)->toggle());
  EXPECT_FALSE(h.settings.restoreWallpaperOnQuit);
  // Three atmosphere sliders, two glow positions, the lights switch, two pickers and three system
  // switches: 3 + 2 + 1 + 2 + 3 = 11. The direct assignment above is not counted. A control that
  // wrote twice for one change would raise the number.
  EXPECT_EQ(h.settingsWrites, 11);
  EXPECT_EQ(h.totalCalls(), 0);
  // Labels follow the written values at the next rendering.
  h.render();
  // The label shows a number derived from the stored fraction: 0.25 reads as 1300, while the
  // default density reads as 2100.
  EXPECT_EQ(atmosphere->row(PopoverAtmosphereSection::density)->valueLabel()->text(), "1300");
  EXPECT_EQ(lights->glowRow()->valueLabel()->text(), "100%");
}

// Guards against a rendering that pulls the handle from under the user's hand, and against the
// held position being written back over a newer stored value.
TEST(PopoverSections, ADraggedSliderIsNotMovedByIncomingState) {
  SectionsHarness h;
  h.render();
  PopoverSlider* wind =
      find<PopoverAtmosphereSection>(h.view)->row(PopoverAtmosphereSection::wind)->slider();
  // Stands for pressing the handle; the slider counts as dragged until this is set to false again.
  // The value is written during the drag, as the next check shows, and not just on release.
  wind->setSliderDown(true);
  wind->setValue(700);
  EXPECT_DOUBLE_EQ(h.settings.wind, 0.7);
  // A late state with an older value arrives while the handle is held.
  h.settings.wind = 0.4;
  h.render();
  EXPECT_EQ(wind->value(), 700);
  // The held handle stays at 700, but the rendering must not store 0.7 again; the incoming 0.4
  // remains in force.
  EXPECT_DOUBLE_EQ(h.settings.wind, 0.4);
  wind->setSliderDown(false);
  // With the handle released, the next rendering may move it: 0.4 becomes position 400. Moving it
  // this way must leave the setting unchanged.
  h.render();
  EXPECT_EQ(wind->value(), 400);
  EXPECT_DOUBLE_EQ(h.settings.wind, 0.4);
}

// The expanded state of the two groups belongs to the content view and not to the view state or
// the settings, so it has to last through renderings that bring new values, and opening a group
// calls no action.
TEST(PopoverSections, GroupExpansionSurvivesRerenderingUntilCollapsed) {
  SectionsHarness h;
  h.render();
  auto* system = find<PopoverSystemSection>(h.view);
  auto* gestures = find<PopoverAirGesturesSection>(h.view);
  EXPECT_FALSE(system->options()->isVisible());
  EXPECT_FALSE(gestures->guide()->isVisible());
  click(system->disclosure());
  click(gestures->guideDisclosure());
  EXPECT_TRUE(h.view.showSystemOptions());
  EXPECT_TRUE(h.view.showGestureGuide());
  for (ResolvedLanguage language : allCases<ResolvedLanguage>()) {
    h.viewState.resolvedLanguage = language;
    // Changes a setting on every pass, so the rendering has something new besides the language.
    h.settings.pauseInFullscreen = !h.settings.pauseInFullscreen;
    h.render();
    EXPECT_TRUE(system->options()->isVisible());
    EXPECT_TRUE(gestures->guide()->isVisible());
  }
  // The confirmation hides the guide; once it goes, the guide comes back expanded.
  h.viewState.showGesturePrivacyConfirm = true;
  h.render();
  EXPECT_FALSE(gestures->guide()->isVisible());
  h.viewState.showGesturePrivacyConfirm = false;
  h.render();
  EXPECT_TRUE(gestures->guide()->isVisible());
  click(system->disclosure());
  h.render();
  EXPECT_FALSE(system->options()->isVisible());
  EXPECT_FALSE(h.view.showSystemOptions());
  EXPECT_EQ(h.totalCalls(), 0);
}

TEST(PopoverSections, LightsOffShowsTheHeaderAloneAndKeepsTheChoices) {
  SectionsHarness h;
  h.settings.lightsEnabled = false;
  h.settings.lightStyle = LightBulbStyle::hearthVintage;
  // Chosen to land exactly on a half: 0.625 is 62.5 percent and must be shown as "63%", so the
  // label rounds a half up. Rounding to the even neighbor would give 62.
  h.settings.lightBrightness = 0.625;
  h.render();
  auto* lights = find<PopoverLightsSection>(h.view);
  EXPECT_FALSE(lights->stylePicker()->isVisible());
  EXPECT_FALSE(lights->effectPicker()->isVisible());
  EXPECT_FALSE(lights->glowRow()->isVisible());
  // Kept as the height of the header alone, to compare with the taller section once the lights are
  // on.
  const int offHeight = lights->height();
  h.settings.lightsEnabled = true;
  h.render();
  EXPECT_TRUE(lights->stylePicker()->isVisible());
  // The style stored while the lights were off is still selected: hearthVintage is the second
  // segment, index 1.
  EXPECT_EQ(lights->stylePicker()->selected(), 1);
  EXPECT_EQ(lights->glowRow()->valueLabel()->text(), "63%");
  EXPECT_GT(lights->height(), offHeight);
  // The value label keeps its width whatever the number.
  EXPECT_EQ(lights->glowRow()->valueLabel()->width(), 30);
}

// The row is dimmed to an opacity of 0.45 when accumulation is off, but this is a hint and not a
// lock: its slider stays enabled and still writes.
TEST(PopoverSections, SnowDepthRowFadesWhileSnowDoesNotPileUp) {
  SectionsHarness h;
  h.render();
  auto* atmosphere = find<PopoverAtmosphereSection>(h.view);
  EXPECT_DOUBLE_EQ(atmosphere->snowDepthOpacity(), 1.0);
  h.settings.accumulationEnabled = false;
  h.render();
  EXPECT_DOUBLE_EQ(atmosphere->snowDepthOpacity(), 0.45);
  // Still usable.
  PopoverSlider* depth = atmosphere->row(PopoverAtmosphereSection::snowDepth)->slider();
  EXPECT_TRUE(depth->isEnabled());
  depth->setValue(500);
  EXPECT_DOUBLE_EQ(h.settings.accumulationDepth, 0.5);
}

TEST(PopoverSections, DefaultSettingsShowTheDefaultSwitchesAndLabels) {
  SectionsHarness h;
  h.view.setShowSystemOptions(true);
  h.render();
  auto* effects = find<PopoverToysEffectsSection>(h.view);
  // One entry per row, in the order of the section's Row enum. The loop runs to kRowCount, so a
  // new row needs an entry here as well, or the read goes past the end of the array.
  const bool expected[] = {true, true, false, true, false, false, false};
  for (std::size_t i = 0; i < PopoverToysEffectsSection::kRowCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(effects->row(static_cast<PopoverToysEffectsSection::Row>(i))->toggle()->isOn(),
              expected[i]);
  }
  auto* system = find<PopoverSystemSection>(h.view);
  for (auto row : {PopoverSystemSection::pauseInFullscreen, PopoverSystemSection::lowPowerThrottle,
                   PopoverSystemSection::restoreWallpaperOnQuit})
    EXPECT_TRUE(system->row(row)->toggle()->isOn());
  EXPECT_FALSE(system->row(PopoverSystemSection::launchAtLogin)->toggle()->isOn());
  EXPECT_FALSE(system->notice()->isVisible());
  auto* atmosphere = find<PopoverAtmosphereSection>(h.view);
  EXPECT_TRUE(atmosphere->card(SnowTheme::firstSnow)->isSelectedTheme());
  EXPECT_EQ(atmosphere->row(PopoverAtmosphereSection::density)->valueLabel()->text(), "2100");
  EXPECT_EQ(atmosphere->row(PopoverAtmosphereSection::wind)->valueLabel()->text(), "30%");
  EXPECT_EQ(atmosphere->row(PopoverAtmosphereSection::snowDepth)->valueLabel()->text(), "23 pt");
}

// A camera status with the marks it must show. No case expects both: the dot belongs to the
// running camera and the warning to the two states in which it cannot be used.
struct GestureCase {
  const char* name;
  VisionGestureStatus status;
  bool dot;
  bool warning;
};

TEST(PopoverSections, CameraStatusShowsItsDotWarningAndMessage) {
  const GestureCase cases[] = {
      {"off", VisionGestureStatus::off(), false, false},
      {"starting", VisionGestureStatus::starting(), false, false},
      {"running", VisionGestureStatus::running(), true, false},
      {"denied", VisionGestureStatus::permissionDenied(), false, true},
      {"unavailable", VisionGestureStatus::unavailable(std::string(kNoCameraMessage)), false, true},
  };
  for (ResolvedLanguage language : allCases<ResolvedLanguage>()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + std::string(rawValue(language)));
      SectionsHarness h;
      h.viewState.resolvedLanguage = language;
      h.viewState.gestureStatus = c.status;
      h.render();
      auto* gestures = find<PopoverAirGesturesSection>(h.view);
      EXPECT_EQ(gestures->runningDot()->isVisible(), c.dot);
      EXPECT_EQ(gestures->warningSymbol()->isVisible(), c.warning);
      // Made from the same scheme and accent as the harness's default, so its green can be
      // compared with the dot's. The color is checked in every case, including those where the dot
      // is hidden.
      const auto appearance = PopoverAppearance::make(ColorScheme::light, kAccent);
      EXPECT_EQ(gestures->runningDot()->color(), appearance.green);
      EXPECT_EQ(gestures->statusText()->text(),
                popoverText(MistvaleStrings{language}.gestureStatusLine(c.status)));
      EXPECT_TRUE(gestures->statusBlock()->isVisible());
      EXPECT_FALSE(gestures->confirmation()->isVisible());
    }
  }
}

// The confirmation and the status block exclude each other; the status test checks the opposite
// side, where no confirmation is asked.
TEST(PopoverSections, PrivacyConfirmationTakesTheStatusBlocksPlace) {
  SectionsHarness h;
  h.viewState.showGesturePrivacyConfirm = true;
  h.render();
  auto* gestures = find<PopoverAirGesturesSection>(h.view);
  EXPECT_TRUE(gestures->confirmation()->isVisible());
  EXPECT_FALSE(gestures->statusBlock()->isVisible());
  // The switch keeps showing the reported value, off, while the confirmation is asked.
  EXPECT_FALSE(gestures->gesturesSwitch()->isOn());
}

// Every text a section shows, read from its widget, against the string table.
TEST(PopoverSections, TextsAreTheStringTablesInBothLanguages) {
  for (ResolvedLanguage language : allCases<ResolvedLanguage>()) {
    SCOPED_TRACE(rawValue(language));
    const MistvaleStrings strings{language};
    auto text = [&](MistvaleStringKey key) { return tableText(key, language); };
    SectionsHarness h;
    // Opens both groups and sets both notices, so that the optional texts have content to compare
    // as well.
    h.view.setShowSystemOptions(true);
    h.view.setShowGestureGuide(true);
    h.viewState.resolvedLanguage = language;
    h.viewState.launchAtLoginNotice = LaunchAtLoginNoticeKind::requiresApproval;
    h.viewState.wallpaperNotice = MistvaleStringKey::wallpaperRestoredNotice;
    h.render();

    auto* pills = find<PopoverToyPills>(h.view);
    const std::pair<MistvaleStringKey, MistvaleStringKey> pillTexts[] = {
        {MistvaleStringKey::pillPlayMode, MistvaleStringKey::helpPlayMode},
        {MistvaleStringKey::pillSnowman, MistvaleStringKey::helpSnowman},
        {MistvaleStringKey::pillSnowcat, MistvaleStringKey::helpSnowcat},
        {MistvaleStringKey::pillSanta, MistvaleStringKey::helpSanta}};
    // The index is cast to the pill enum, so the pairs above must be in its order: play mode,
    // snowman, snowcat, santa.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(pills->pill(static_cast<PopoverToyPills::Pill>(i))->text(),
                text(pillTexts[i].first));
      EXPECT_EQ(pills->pill(static_cast<PopoverToyPills::Pill>(i))->toolTip(),
                text(pillTexts[i].second));
    }
    EXPECT_EQ(pills->snowmanMenu()->actions().front()->text(),
              text(MistvaleStringKey::actionClearSnowmen));

    auto* wallpaper = find<PopoverWallpaperSection>(h.view);
    EXPECT_EQ(wallpaper->title()->text(), text(MistvaleStringKey::sectionWallpaper));
    EXPECT_EQ(wallpaper->restoreButton()->text(), text(MistvaleStringKey::actionRestoreWallpaper));
    EXPECT_EQ(wallpaper->restoreButton()->toolTip(), text(MistvaleStringKey::helpRestoreWallpaper));
    EXPECT_EQ(wallpaper->notice()->text(), text(MistvaleStringKey::wallpaperRestoredNotice));
    for (WinterWallpaperPreset preset : allCases<WinterWallpaperPreset>()) {
      EXPECT_EQ(wallpaper->card(preset)->text(), popoverText(strings.wallpaperShortName(preset)));
      EXPECT_EQ(wallpaper->card(preset)->toolTip(),
                popoverText(PopoverValueLabels::wallpaperHelp(preset, language)));
    }

    auto* lights = find<PopoverLightsSection>(h.view);
    EXPECT_EQ(lights->title()->text(), text(MistvaleStringKey::sectionStringLights));
    EXPECT_EQ(lights->glowRow()->title()->text(), text(MistvaleStringKey::sliderGlow));
    // Compares each label with the enum case at the same index, which ties the segment order to
    // the order of the cases. The picker clicks in another test depend on that.
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(lights->stylePicker()->labels()[i],
                popoverText(strings.lightStyleName(allCases<LightBulbStyle>()[i])));
      EXPECT_EQ(lights->effectPicker()->labels()[i],
                popoverText(strings.lightEffectName(allCases<LightEffectMode>()[i])));
    }

    auto* atmosphere = find<PopoverAtmosphereSection>(h.view);
    EXPECT_EQ(atmosphere->title()->text(), text(MistvaleStringKey::sectionAtmosphere));
    for (SnowTheme theme : allCases<SnowTheme>()) {
      EXPECT_EQ(atmosphere->card(theme)->text(), popoverText(strings.themeName(theme)));
      EXPECT_EQ(atmosphere->card(theme)->description(),
                popoverText(strings.themeDescription(theme)));
    }
    EXPECT_EQ(atmosphere->row(PopoverAtmosphereSection::density)->title()->text(),
              text(MistvaleStringKey::sliderDensity));
    EXPECT_EQ(atmosphere->row(PopoverAtmosphereSection::wind)->title()->text(),
              text(MistvaleStringKey::sliderWind));
    EXPECT_EQ(atmosphere->row(PopoverAtmosphereSection::snowDepth)->title()->text(),
              text(MistvaleStringKey::sliderSnowDepth));

    auto* effects = find<PopoverToysEffectsSection>(h.view);
    EXPECT_EQ(effects->title()->text(), text(MistvaleStringKey::sectionToysAndEffects));
    EXPECT_EQ(effects->clearSnowButton()->text(), text(MistvaleStringKey::actionClearSnow));
    EXPECT_EQ(effects->clearSnowButton()->toolTip(), text(MistvaleStringKey::helpClearSnow));
    // Must follow the order of the Row enum, since the index below is cast to it.
    const MistvaleStringKey effectTitles[] = {
        MistvaleStringKey::toggleWindowSnowIcicles,  MistvaleStringKey::toggleChristmasTree,
        MistvaleStringKey::toggleHoldOptionPlayMode, MistvaleStringKey::toggleSantaAutoSurprise,
        MistvaleStringKey::toggleFrostCorners,       MistvaleStringKey::toggleCursorTrail,
        MistvaleStringKey::toggleWinterSounds};
    for (std::size_t i = 0; i < std::size(effectTitles); ++i) {
      EXPECT_EQ(effects->row(static_cast<PopoverToysEffectsSection::Row>(i))->title()->text(),
                text(effectTitles[i]));
    }

    auto* gestures = find<PopoverAirGesturesSection>(h.view);
    EXPECT_EQ(gestures->title()->text(), text(MistvaleStringKey::sectionAirGestures));
    EXPECT_EQ(gestures->guideDisclosure()->text(), text(MistvaleStringKey::airGesturesGuideTitle));
    EXPECT_EQ(gestures->guide()->text(), text(MistvaleStringKey::airGesturesGuideLines));
    // The confirmation is not asked in this state, so its prompt and buttons are read while
    // hidden. Their texts therefore have to be set on every rendering and not just when they
    // appear.
    EXPECT_EQ(gestures->privacyPrompt()->text(), text(MistvaleStringKey::airGesturesPrivacyPrompt));
    EXPECT_EQ(gestures->cancelButton()->text(), text(MistvaleStringKey::actionCancel));
    EXPECT_EQ(gestures->enableCameraButton()->text(), text(MistvaleStringKey::actionEnableCamera));

    auto* system = find<PopoverSystemSection>(h.view);
    EXPECT_EQ(system->disclosure()->text(), text(MistvaleStringKey::sectionSystemAndPower));
    const MistvaleStringKey systemTitles[] = {
        MistvaleStringKey::togglePauseFullscreen, MistvaleStringKey::toggleLowPowerThrottle,
        MistvaleStringKey::toggleRestoreWallpaperOnQuit, MistvaleStringKey::toggleLaunchAtLogin};
    for (std::size_t i = 0; i < std::size(systemTitles); ++i) {
      EXPECT_EQ(system->row(static_cast<PopoverSystemSection::Row>(i))->title()->text(),
                text(systemTitles[i]));
    }
    EXPECT_TRUE(system->notice()->isVisible());
    EXPECT_EQ(system->notice()->text(),
              popoverText(strings.launchAtLoginNotice(LaunchAtLoginNoticeKind::requiresApproval)));
    EXPECT_EQ(find<PopoverQuitButton>(h.view)->button()->text(),
              text(MistvaleStringKey::actionQuit));
  }
}

// The button's width depends on its text and so on the language; measuring its right edge shows
// that it grows toward the leading side and keeps its margin.
TEST(PopoverSections, QuitStaysAtTheFootersTrailingEndInBothLanguages) {
  for (ResolvedLanguage language : allCases<ResolvedLanguage>()) {
    SectionsHarness h;
    h.viewState.resolvedLanguage = language;
    h.render();
    QPushButton* quit = find<PopoverQuitButton>(h.view)->button();
    const QRect inContent(quit->mapTo(&h.view, QPoint(0, 0)), quit->size());
    // QRect::right() is the last column inside the rectangle, left + width - 1, hence the added
    // one. With a width of 338 and a margin of 14 the edge lies at 324.
    EXPECT_EQ(inContent.right() + 1, MenuBarPopoverContentView::popoverWidth - 14);
  }
}

// Uses a cap too small for the opened groups, so that the middle area has to scroll, and checks
// that the scroll indicator takes no width from the column.
TEST(PopoverSections, SectionsKeepTheColumnsFullWidthWhileTheIndicatorShows) {
  SectionsHarness h;
  h.view.setShowSystemOptions(true);
  h.view.setShowGestureGuide(true);
  h.render(440);
  PopoverMiddleArea* middle = h.view.middle();
  // Of the capped 440, the parts outside the middle area take 104, which leaves 336 for it.
  EXPECT_EQ(middle->height(), 440 - 104);
  EXPECT_GT(middle->verticalScrollBar()->maximum(), 0);
  EXPECT_TRUE(middle->scrollIndicator()->isVisible());
  // The column keeps the popover's width and every section 338 less 14 on either side.
  EXPECT_EQ(middle->column()->width(), 338);
  for (PopoverSection* section :
       middle->column()->findChildren<PopoverSection*>(QString(), Qt::FindDirectChildrenOnly)) {
    // A section with a height of one or less is passed over, as it has no content area worth
    // measuring. The others must be 338 - 2 * 14 = 310 wide.
    if (section->height() > 1) {
      EXPECT_EQ(section->width(), 310) << section->objectName().toStdString();
    }
  }
  // Moving the indicator scrolls the content.
  middle->scrollIndicator()->setValue(middle->scrollIndicator()->maximum());
  EXPECT_EQ(middle->verticalScrollBar()->value(), middle->verticalScrollBar()->maximum());

  // Collapsed groups fit without scrolling: the indicator goes, the width stays.
  h.view.setShowSystemOptions(false);
  h.view.setShowGestureGuide(false);
  // Both the collapsed groups and the missing cap matter here: the content gets shorter and the
  // limit is lifted.
  h.render(std::nullopt);
  EXPECT_FALSE(middle->scrollIndicator()->isVisible());
  EXPECT_EQ(middle->column()->width(), 338);
}

// A state to take a picture of; each picture is saved as popover-<name>.png.
struct ScreenshotCase {
  const char* name;
  ResolvedLanguage language;
  ColorScheme scheme;
  // Called after the language is set and before the rendering, so it can change the view state,
  // the settings and the expanded groups without rendering by itself.
  void (*prepare)(SectionsHarness&);
};

// Each name becomes part of a file name, so names must differ or a later picture would replace an
// earlier one. Entries with an empty preparation show the default state in one language and
// scheme.
const ScreenshotCase kScreenshots[] = {
    {"en-light", ResolvedLanguage::en, ColorScheme::light, [](SectionsHarness&) {}},
    {"en-dark", ResolvedLanguage::en, ColorScheme::dark, [](SectionsHarness&) {}},
    {"zh-Hans-light", ResolvedLanguage::zhHans, ColorScheme::light, [](SectionsHarness&) {}},
    {"zh-Hans-dark", ResolvedLanguage::zhHans, ColorScheme::dark, [](SectionsHarness&) {}},
    {"play-mode-on", ResolvedLanguage::en, ColorScheme::dark,
     [](SectionsHarness& h) { h.viewState.isPlayModeActive = true; }},
    {"lights-off", ResolvedLanguage::en, ColorScheme::light,
     [](SectionsHarness& h) { h.settings.lightsEnabled = false; }},
    {"accumulation-off", ResolvedLanguage::en, ColorScheme::light,
     [](SectionsHarness& h) {
       h.settings.accumulationEnabled = false;
       h.settings.iciclesEnabled = false;
     }},
    {"privacy-confirmation", ResolvedLanguage::en, ColorScheme::light,
     [](SectionsHarness& h) { h.viewState.showGesturePrivacyConfirm = true; }},
    {"privacy-confirmation-zh-Hans", ResolvedLanguage::zhHans, ColorScheme::dark,
     [](SectionsHarness& h) { h.viewState.showGesturePrivacyConfirm = true; }},
    {"camera-unavailable", ResolvedLanguage::en, ColorScheme::light,
     [](SectionsHarness& h) {
       h.viewState.gestureStatus = VisionGestureStatus::unavailable(std::string(kNoCameraMessage));
       // Expanded groups are kept by the view, so this goes through the view and not through the
       // view state.
       h.view.setShowGestureGuide(true);
     }},
    {"camera-unavailable-zh-Hans", ResolvedLanguage::zhHans, ColorScheme::dark,
     [](SectionsHarness& h) {
       h.viewState.gestureStatus = VisionGestureStatus::unavailable(std::string(kNoCameraMessage));
     }},
    {"wallpaper-applying", ResolvedLanguage::en, ColorScheme::light,
     [](SectionsHarness& h) {
       h.viewState.isApplyingWallpaper = true;
       h.viewState.hasAppliedWallpaper = true;
       h.viewState.activeWallpaper = WinterWallpaperPreset::midnightPine;
     }},
    {"wallpaper-applied", ResolvedLanguage::en, ColorScheme::dark,
     [](SectionsHarness& h) {
       h.viewState.hasAppliedWallpaper = true;
       h.viewState.activeWallpaper = WinterWallpaperPreset::cozyCabin;
       h.viewState.wallpaperNotice = MistvaleStringKey::wallpaperMissingOriginalNotice;
     }},
    {"login-notice", ResolvedLanguage::en, ColorScheme::light,
     [](SectionsHarness& h) {
       h.view.setShowSystemOptions(true);
       h.viewState.launchAtLoginNotice = LaunchAtLoginNoticeKind::requiresAppBundle;
     }},
    {"login-notice-zh-Hans", ResolvedLanguage::zhHans, ColorScheme::light,
     [](SectionsHarness& h) {
       h.view.setShowSystemOptions(true);
       h.viewState.launchAtLoginNotice = LaunchAtLoginNoticeKind::requiresApproval;
     }},
};

// Pictures at twice the size (the program draws two pixels per point) for a person to look
// at; each must show a drawn popover of the full width.
TEST(PopoverSections, Screenshots) {
  // The build must define this macro as a string literal, since QStringLiteral accepts nothing
  // else.
  const QString folder = QStringLiteral(MISTVALE_POPOVER_ARTIFACT_DIR);
  // Creates missing parent folders too and succeeds when the folder already exists, so the test
  // can be run again.
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const auto& c : kScreenshots) {
    SCOPED_TRACE(c.name);
    SectionsHarness h(c.scheme);
    h.viewState.resolvedLanguage = c.language;
    c.prepare(h);
    h.render();
    // Fits the window to the content just rendered; otherwise the picture could keep the size from
    // before the state was applied.
    h.view.adjustSize();
    const QImage image = h.view.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The image is measured in device pixels and the widget in points, so the test needs a device
    // pixel ratio of 2: a width of 338 points gives 676 pixels, and the height doubles in the same
    // way.
    EXPECT_EQ(image.width(), 2 * 338);
    EXPECT_EQ(image.height(), 2 * h.view.height());
    // The case named "en-light" is written as sections-en-light.png. Saving reports success or
    // failure, so a folder that cannot be written to fails the test.
    EXPECT_TRUE(image.save(QDir(folder).filePath(QString("sections-%1.png").arg(c.name))));
  }
}

}  // namespace
}  // namespace mistvale
