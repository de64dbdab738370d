// The popover used with the keyboard and the mouse wheel, on Qt's offscreen platform (the
// program's application is made by popover_content_view_test.cpp), inside the popup window
// the program shows it in: Tab visits every control once in reading order with a visible
// ring, each key acts as a table says, a screen reader gets every control's name from the
// string table, Esc closes the popover, the wheel scrolls a popover that can scroll whatever
// slider lies under it, what the user's action brings up is scrolled into view, a click
// focuses without a ring, a switch never says other than it shows, a language switch keeps
// the popover inside the work area, and the air gestures guide draws its emoji in colour.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/popover/menu_bar_popover_content_view.h"
#include "app/popover/popover_air_gestures_section.h"
#include "app/popover/popover_atmosphere_section.h"
#include "app/popover/popover_emoji.h"
#include "app/popover/popover_header_view.h"
#include "app/popover/popover_lights_section.h"
#include "app/popover/popover_middle_area.h"
#include "app/popover/popover_sections.h"
#include "app/popover/popover_system_section.h"
#include "app/popover/popover_text.h"
#include "app/popover/popover_toy_pills.h"
#include "app/popover/popover_toys_effects_section.h"
#include "app/popover/popover_wallpaper_section.h"
#include "app/popover/popover_window.h"
#include "core/localization/mistvale_strings.h"
#include "recording_popover_actions.h"

namespace mistvale {
namespace {

const QColor kAccent(10, 132, 255);
// A usable area with a panel of 32 below it, and the tray item on that panel.
const QRect kWorkArea(0, 0, 1280, 688);
const QRect kTrayItem(1240, 692, 24, 24);

// Enough rounds for a layout change to pass up from a nested group to the scrolling column.
void settle() {
  for (int i = 0; i < 6; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

template <typename Section>
Section* find(QWidget& view) {
  auto* section = view.findChild<Section*>();
  EXPECT_NE(section, nullptr);
  return section;
}

// The whole popover in its popup window, as the program shows it, with actions that count
// their calls by name and a settings record of its own behind the binding.
struct KeyboardHarness {
  KeyboardHarness()
      : content(new MenuBarPopoverContentView(
            PopoverAppearance::make(ColorScheme::light, kAccent),
            PopoverExpandedGroups{.showSystemOptions = false, .showGestureGuide = false})),
        window(content) {
    actions = testing::recordingPopoverActions(calls);
    binding.get = [this] { return settings; };
    binding.set = [this](const SnowSettings& s) {
      settings = s;
      ++settingsWrites;
    };
    addPopoverSections(*content);
    // A restorable wallpaper, so that Restore takes part too.
    viewState.hasAppliedWallpaper = true;
    settings.density = 0.5;
    settings.wind = 0.5;
    settings.accumulationDepth = 0.5;
    settings.lightBrightness = 0.6;
    settings.lightEffect = allCases<LightEffectMode>()[2];
  }

  // Renders the state under a height cap that makes the middle part scroll.
  void render(std::optional<double> cap = 440) {
    content->present(viewState, binding, actions, cap);
    settle();
  }
  // Renders and opens the popover at the tray item, active, with no control focused.
  bool open() {
    render();
    window.showAt(kTrayItem, kWorkArea);
    return QTest::qWaitForWindowActive(&window);
  }

  // Every control in reading order with the name a screen reader must hear, in the state's
  // language: the header, the pills, the wallpapers, the lights, the atmosphere, the toys and
  // effects, the air gestures, the system group and Quit.
  [[nodiscard]] std::vector<std::pair<QWidget*, QString>> readingOrder() const {
    const MistvaleStrings s{viewState.resolvedLanguage};
    auto text = [](std::string_view t) { return popoverText(t); };
    std::vector<std::pair<QWidget*, QString>> order;
    PopoverHeaderView* header = content->header();
    for (ResolvedLanguage l : {ResolvedLanguage::zhHans, ResolvedLanguage::en})
      order.emplace_back(header->languageSwitch()->button(l), text(shortLabel(l)));
    order.emplace_back(header->pauseButton(),
                       text(s.text(settings.isPaused ? MistvaleStringKey::buttonResume
                                                     : MistvaleStringKey::buttonPause)));
    auto* pills = find<PopoverToyPills>(*content);
    const std::pair<PopoverToyPills::Pill, MistvaleStringKey> pillNames[] = {
        {PopoverToyPills::playMode, MistvaleStringKey::pillPlayMode},
        {PopoverToyPills::snowman, MistvaleStringKey::pillSnowman},
        {PopoverToyPills::snowcat, MistvaleStringKey::pillSnowcat},
        {PopoverToyPills::santa, MistvaleStringKey::pillSanta}};
    for (const auto& [pill, key] : pillNames)
      order.emplace_back(pills->pill(pill), text(s.text(key)));
    auto* wallpaper = find<PopoverWallpaperSection>(*content);
    order.emplace_back(wallpaper->restoreButton(),
                       text(s.text(MistvaleStringKey::actionRestoreWallpaper)));
    for (WinterWallpaperPreset preset : allCases<WinterWallpaperPreset>())
      order.emplace_back(wallpaper->card(preset), text(s.wallpaperShortName(preset)));
    auto* lights = find<PopoverLightsSection>(*content);
    order.emplace_back(lights->lightsSwitch(),
                       text(s.text(MistvaleStringKey::sectionStringLights)));
    order.emplace_back(lights->stylePicker(), text(s.text(MistvaleStringKey::pickerBulbStyle)));
    order.emplace_back(lights->effectPicker(), text(s.text(MistvaleStringKey::pickerLightEffect)));
    order.emplace_back(lights->glowRow()->slider(), text(s.text(MistvaleStringKey::sliderGlow)));
    auto* atmosphere = find<PopoverAtmosphereSection>(*content);
    for (SnowTheme theme : allCases<SnowTheme>())
      order.emplace_back(atmosphere->card(theme), text(s.themeName(theme)));
    const std::pair<PopoverAtmosphereSection::Row, MistvaleStringKey> sliders[] = {
        {PopoverAtmosphereSection::density, MistvaleStringKey::sliderDensity},
        {PopoverAtmosphereSection::wind, MistvaleStringKey::sliderWind},
        {PopoverAtmosphereSection::snowDepth, MistvaleStringKey::sliderSnowDepth}};
    for (const auto& [row, key] : sliders)
      order.emplace_back(atmosphere->row(row)->slider(), text(s.text(key)));
    auto* toys = find<PopoverToysEffectsSection>(*content);
    order.emplace_back(toys->clearSnowButton(), text(s.text(MistvaleStringKey::actionClearSnow)));
    const MistvaleStringKey toggles[] = {
        MistvaleStringKey::toggleWindowSnowIcicles,  MistvaleStringKey::toggleChristmasTree,
        MistvaleStringKey::toggleHoldOptionPlayMode, MistvaleStringKey::toggleSantaAutoSurprise,
        MistvaleStringKey::toggleFrostCorners,       MistvaleStringKey::toggleCursorTrail,
        MistvaleStringKey::toggleWinterSounds};
    for (std::size_t i = 0; i < std::size(toggles); ++i) {
      order.emplace_back(toys->row(static_cast<PopoverToysEffectsSection::Row>(i))->toggle(),
                         text(s.text(toggles[i])));
    }
    auto* gestures = find<PopoverAirGesturesSection>(*content);
    order.emplace_back(gestures->gesturesSwitch(),
                       text(s.text(MistvaleStringKey::sectionAirGestures)));
    order.emplace_back(gestures->guideDisclosure(),
                       text(s.text(MistvaleStringKey::airGesturesGuideTitle)));
    order.emplace_back(find<PopoverSystemSection>(*content)->disclosure(),
                       text(s.text(MistvaleStringKey::sectionSystemAndPower)));
    order.emplace_back(find<PopoverQuitButton>(*content)->button(),
                       text(s.text(MistvaleStringKey::actionQuit)));
    return order;
  }

  MenuBarPopoverViewState viewState;
  SnowSettings settings;
  SettingsBinding binding;
  MenuBarPopoverActions actions;
  std::map<std::string, int> calls;
  int settingsWrites = 0;
  // Owned by the window.
  MenuBarPopoverContentView* content;
  PopoverWindow window;
};

void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(target, key, modifiers);
  settle();
}

// The key goes where the application sends keys: to the focused widget, else the window.
QWidget* keyTarget(KeyboardHarness& h) {
  QWidget* focused = QApplication::focusWidget();
  return focused != nullptr ? focused : &h.window;
}

QString accessibleName(QWidget* widget) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
}

TEST(PopoverKeyboard, TabVisitsEveryControlOnceInReadingOrderWithAVisibleRing) {
  KeyboardHarness h;
  ASSERT_TRUE(h.open());
  const auto order = h.readingOrder();
  ASSERT_EQ(order.size(), 34u);
  // The program's own order is the reading order.
  std::vector<QWidget*> expected;
  for (const auto& [control, name] : order)
    expected.push_back(control);
  std::vector<QWidget*> shown;
  for (QWidget* control : h.content->keyboardControls()) {
    if (control->isVisible() && control->isEnabled()) shown.push_back(control);
  }
  EXPECT_EQ(shown, expected);
  // Nothing is focused when the popover opens.
  EXPECT_EQ(QApplication::focusWidget(), &h.window);

  auto* middle = h.content->middle();
  for (std::size_t i = 0; i < order.size(); ++i) {
    QWidget* control = order[i].first;
    SCOPED_TRACE(order[i].second.toStdString());
    press(keyTarget(h), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), control);
    // A control of the scrolling middle is scrolled into view.
    if (middle->widget()->isAncestorOf(control)) {
      const QRect shown(control->mapTo(middle->viewport(), QPoint(0, 0)), control->size());
      EXPECT_TRUE(middle->viewport()->rect().contains(shown));
    }
    // The ring: the control looks different with the focus than without it.
    const QImage focused = control->grab().toImage();
    h.window.setFocus(Qt::OtherFocusReason);
    settle();
    EXPECT_NE(control->grab().toImage(), focused) << "no visible focus ring";
    control->setFocus(Qt::TabFocusReason);
    settle();
  }
  // Past the last control Tab comes round to the first, and Shift+Tab goes back.
  press(keyTarget(h), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), expected.front());
  for (std::size_t i = expected.size(); i-- > 0;) {
    press(keyTarget(h), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), expected[i]) << i;
  }
  // Nothing was pressed on the way.
  EXPECT_TRUE(h.calls.empty());
  EXPECT_EQ(h.settingsWrites, 0);
}

TEST(PopoverKeyboard, AnExpandedGroupsAndTheConfirmationsControlsJoinTheWalkWhereTheyShow) {
  KeyboardHarness h;
  h.content->setShowSystemOptions(true);
  h.viewState.showGesturePrivacyConfirm = true;
  ASSERT_TRUE(h.open());
  auto* gestures = find<PopoverAirGesturesSection>(*h.content);
  auto* system = find<PopoverSystemSection>(*h.content);
  std::vector<QWidget*> expected{gestures->gesturesSwitch(), gestures->cancelButton(),
                                 gestures->enableCameraButton(), system->disclosure()};
  for (auto row :
       {PopoverSystemSection::pauseInFullscreen, PopoverSystemSection::lowPowerThrottle,
        PopoverSystemSection::restoreWallpaperOnQuit, PopoverSystemSection::launchAtLogin})
    expected.push_back(system->row(row)->toggle());
  expected.push_back(find<PopoverQuitButton>(*h.content)->button());
  gestures->gesturesSwitch()->setFocus(Qt::TabFocusReason);
  std::vector<QWidget*> visited{QApplication::focusWidget()};
  while (visited.size() < expected.size()) {
    press(keyTarget(h), Qt::Key_Tab);
    visited.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(visited, expected);
}

// One key on one control, and what it must do: call an action, change the settings through
// the binding, or change what the popover shows.
struct KeyCase {
  const char* name;
  QWidget* (*control)(KeyboardHarness&);
  Qt::Key key;
  const char* expectedCall;
  std::function<bool(const SnowSettings&)> settingsChanged;
  std::function<bool(KeyboardHarness&)> shown;
};

QWidget* pill(KeyboardHarness& h, PopoverToyPills::Pill which) {
  return find<PopoverToyPills>(*h.content)->pill(which);
}
QPushButton* pauseButton(KeyboardHarness& h) {
  return h.content->header()->pauseButton();
}
QWidget* toyToggle(KeyboardHarness& h, PopoverToysEffectsSection::Row row) {
  return find<PopoverToysEffectsSection>(*h.content)->row(row)->toggle();
}
QSlider* atmosphereSlider(KeyboardHarness& h, PopoverAtmosphereSection::Row row) {
  return find<PopoverAtmosphereSection>(*h.content)->row(row)->slider();
}
bool near(double a, double b) {
  return std::abs(a - b) < 1e-9;
}

const KeyCase kKeyCases[] = {
    {"Space on 中文",
     [](KeyboardHarness& h) -> QWidget* {
       return h.content->header()->languageSwitch()->button(ResolvedLanguage::zhHans);
     },
     Qt::Key_Space, "onSelectLanguage(zh-Hans)", nullptr, nullptr},
    {"Enter on EN",
     [](KeyboardHarness& h) -> QWidget* {
       return h.content->header()->languageSwitch()->button(ResolvedLanguage::en);
     },
     Qt::Key_Return, "onSelectLanguage(en)", nullptr, nullptr},
    {"Enter on Pause", [](KeyboardHarness& h) -> QWidget* { return pauseButton(h); }, Qt::Key_Enter,
     "onTogglePause", nullptr, nullptr},
    {"Space on Pause", [](KeyboardHarness& h) -> QWidget* { return pauseButton(h); }, Qt::Key_Space,
     "onTogglePause", nullptr, nullptr},
    {"Space on the Play Mode pill",
     [](KeyboardHarness& h) { return pill(h, PopoverToyPills::playMode); }, Qt::Key_Space,
     "onTogglePlayMode", nullptr, nullptr},
    {"Enter on the Snowman pill",
     [](KeyboardHarness& h) { return pill(h, PopoverToyPills::snowman); }, Qt::Key_Return,
     "onBuildSnowman", nullptr, nullptr},
    {"Enter on the Snowcat pill",
     [](KeyboardHarness& h) { return pill(h, PopoverToyPills::snowcat); }, Qt::Key_Enter,
     "onSummonSnowcat", nullptr, nullptr},
    {"Space on the Santa pill", [](KeyboardHarness& h) { return pill(h, PopoverToyPills::santa); },
     Qt::Key_Space, "onSummonSanta", nullptr, nullptr},
    {"Space on Restore Original",
     [](KeyboardHarness& h) -> QWidget* {
       return find<PopoverWallpaperSection>(*h.content)->restoreButton();
     },
     Qt::Key_Space, "onRestoreWallpaper", nullptr, nullptr},
    {"Enter on a wallpaper card",
     [](KeyboardHarness& h) -> QWidget* {
       return find<PopoverWallpaperSection>(*h.content)->card(WinterWallpaperPreset::auroraPeaks);
     },
     Qt::Key_Return, "onSelectWallpaper(auroraPeaks)", nullptr, nullptr},
    {"Space on the lights switch",
     [](KeyboardHarness& h) -> QWidget* {
       return find<PopoverLightsSection>(*h.content)->lightsSwitch();
     },
     Qt::Key_Space, nullptr, [](const SnowSettings& s) { return !s.lightsEnabled; }, nullptr},
    {"Right on the bulb style picker",
     [](KeyboardHarness& h) -> QWidget* {
       return find<PopoverLightsSection>(*h.content)->stylePicker();
     },
     Qt::Key_Right, nullptr,
     [](const SnowSettings& s) { return s.lightStyle == allCases<LightBulbStyle>()[1]; }, nullptr},
    {"Left on the light effect picker",
     [](KeyboardHarness& h) -> QWidget* {
       return find<PopoverLightsSection>(*h.content)->effectPicker();
     },
     Qt::Key_Left, nullptr,
     [](const SnowSettings& s) { return s.lightEffect == allCases<LightEffectMode>()[1]; },
     nullptr},
    {"End on the light effect picker",
     [](KeyboardHarness& h) -> QWidget* {
       return find<PopoverLightsSection>(*h.content)->effectPicker();
     },
     Qt::Key_End, nullptr,
     [](const SnowSettings& s) { return s.lightEffect == allCases<LightEffectMode>().back(); },
     nullptr},
    {"Home on Glow",
     [](KeyboardHarness& h) -> QWidget* {
       return find<PopoverLightsSection>(*h.content)->glowRow()->slider();
     },
     Qt::Key_Home, nullptr, [](const SnowSettings& s) { return near(s.lightBrightness, 0.2); },
     nullptr},
    {"Space on a theme card",
     [](KeyboardHarness& h) -> QWidget* {
       return find<PopoverAtmosphereSection>(*h.content)->card(SnowTheme::sakuraFrost);
     },
     Qt::Key_Space, "onSelectTheme(sakuraFrost)", nullptr, nullptr},
    {"Right on Density",
     [](KeyboardHarness& h) -> QWidget* {
       return atmosphereSlider(h, PopoverAtmosphereSection::density);
     },
     Qt::Key_Right, nullptr, [](const SnowSettings& s) { return near(s.density, 0.51); }, nullptr},
    {"Left on Wind",
     [](KeyboardHarness& h) -> QWidget* {
       return atmosphereSlider(h, PopoverAtmosphereSection::wind);
     },
     Qt::Key_Left, nullptr, [](const SnowSettings& s) { return near(s.wind, 0.49); }, nullptr},
    {"Page Up on Snow Depth",
     [](KeyboardHarness& h) -> QWidget* {
       return atmosphereSlider(h, PopoverAtmosphereSection::snowDepth);
     },
     Qt::Key_PageUp, nullptr, [](const SnowSettings& s) { return near(s.accumulationDepth, 0.6); },
     nullptr},
    {"Space on Clear Snow",
     [](KeyboardHarness& h) -> QWidget* {
       return find<PopoverToysEffectsSection>(*h.content)->clearSnowButton();
     },
     Qt::Key_Space, "onClearAllSnow", nullptr, nullptr},
    {"Enter on the tree switch",
     [](KeyboardHarness& h) { return toyToggle(h, PopoverToysEffectsSection::christmasTree); },
     Qt::Key_Return, "onToggleChristmasTree(false)", nullptr, nullptr},
    {"Space on the winter sounds switch",
     [](KeyboardHarness& h) { return toyToggle(h, PopoverToysEffectsSection::winterSounds); },
     Qt::Key_Space, "onToggleSoundEffects(true)", nullptr, nullptr},
    {"Enter on the air gestures switch",
     [](KeyboardHarness& h) -> QWidget* {
       return find<PopoverAirGesturesSection>(*h.content)->gesturesSwitch();
     },
     Qt::Key_Enter, "onRequestAirGesturesToggle(true)", nullptr, nullptr},
    {"Space on the guide",
     [](KeyboardHarness& h) -> QWidget* {
       return find<PopoverAirGesturesSection>(*h.content)->guideDisclosure();
     },
     Qt::Key_Space, nullptr, nullptr,
     [](KeyboardHarness& h) {
       return find<PopoverAirGesturesSection>(*h.content)->guide()->isVisible();
     }},
    {"Enter on System & Power",
     [](KeyboardHarness& h) -> QWidget* {
       return find<PopoverSystemSection>(*h.content)->disclosure();
     },
     Qt::Key_Return, nullptr, nullptr,
     [](KeyboardHarness& h) {
       return find<PopoverSystemSection>(*h.content)->options()->isVisible();
     }},
    {"Enter on Quit",
     [](KeyboardHarness& h) -> QWidget* { return find<PopoverQuitButton>(*h.content)->button(); },
     Qt::Key_Return, "onQuit", nullptr, nullptr},
};

TEST(PopoverKeyboard, EachKeyActsOnTheFocusedControl) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    KeyboardHarness h;
    ASSERT_TRUE(h.open());
    const SnowSettings before = h.settings;
    QWidget* control = c.control(h);
    control->setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), control);
    if (c.shown) {
      EXPECT_FALSE(c.shown(h));
    }
    press(keyTarget(h), c.key);
    if (c.expectedCall != nullptr) {
      EXPECT_THAT(h.calls, ::testing::ElementsAre(::testing::Pair(c.expectedCall, 1)));
    } else {
      EXPECT_TRUE(h.calls.empty());
    }
    if (c.settingsChanged) {
      EXPECT_EQ(h.settingsWrites, 1);
      EXPECT_TRUE(c.settingsChanged(h.settings));
    } else {
      EXPECT_EQ(h.settingsWrites, 0);
      EXPECT_EQ(h.settings, before);
    }
    if (c.shown) {
      EXPECT_TRUE(c.shown(h));
    }
    // The key leaves the popover open and the control focused.
    EXPECT_TRUE(h.window.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), control);
  }
}

TEST(PopoverKeyboard, EscClosesThePopoverFromAnyControl) {
  for (bool onControl : {false, true}) {
    SCOPED_TRACE(onControl ? "from a slider" : "with nothing focused");
    KeyboardHarness h;
    ASSERT_TRUE(h.open());
    QSignalSpy closed(&h.window, &PopoverWindow::closed);
    if (onControl)
      atmosphereSlider(h, PopoverAtmosphereSection::wind)->setFocus(Qt::TabFocusReason);
    press(keyTarget(h), Qt::Key_Escape);
    EXPECT_FALSE(h.window.isVisible());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(h.settingsWrites, 0);
    EXPECT_TRUE(h.calls.empty());
  }
}

TEST(PopoverKeyboard, EveryControlHasItsNameFromTheStringTable) {
  for (ResolvedLanguage language : allCases<ResolvedLanguage>()) {
    SCOPED_TRACE(rawValue(language));
    KeyboardHarness h;
    h.viewState.resolvedLanguage = language;
    h.render();
    for (const auto& [control, name] : h.readingOrder()) {
      EXPECT_FALSE(name.isEmpty());
      EXPECT_EQ(accessibleName(control), name) << control->metaObject()->className();
    }
  }
}

// One wheel notch towards the user over `widget`, delivered as the application delivers one
// from the mouse (a spontaneous event): to the widget under the pointer, and on to its
// parents while nobody accepts it.
void wheelDownOver(QWidget* widget) {
  const QPointF at = QRectF(widget->rect()).center();
  QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&event);
  qApp->notify(widget, &event);
  settle();
}

QPoint handleCentre(QSlider* slider) {
  QStyleOptionSlider option;
  option.initFrom(slider);
  option.orientation = slider->orientation();
  option.minimum = slider->minimum();
  option.maximum = slider->maximum();
  option.sliderPosition = slider->sliderPosition();
  option.sliderValue = slider->value();
  option.subControls = QStyle::SC_SliderHandle;
  return slider->style()
      ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
      .center();
}

struct WheelSlider {
  const char* name;
  QSlider* (*slider)(KeyboardHarness&);
  double SnowSettings::*field;
};
const WheelSlider kWheelSliders[] = {
    {"Glow",
     [](KeyboardHarness& h) -> QSlider* {
       return find<PopoverLightsSection>(*h.content)->glowRow()->slider();
     },
     &SnowSettings::lightBrightness},
    {"Density",
     [](KeyboardHarness& h) -> QSlider* {
       return atmosphereSlider(h, PopoverAtmosphereSection::density);
     },
     &SnowSettings::density},
    {"Wind",
     [](KeyboardHarness& h) -> QSlider* {
       return atmosphereSlider(h, PopoverAtmosphereSection::wind);
     },
     &SnowSettings::wind},
    {"Snow Depth",
     [](KeyboardHarness& h) -> QSlider* {
       return atmosphereSlider(h, PopoverAtmosphereSection::snowDepth);
     },
     &SnowSettings::accumulationDepth},
};

// How the slider under the wheel was used before: not at all, clicked on its handle (which
// focuses it), or held by its handle while the wheel turns.
enum class Hold { none, clicked, grabbed };
struct WheelCase {
  const char* name;
  Hold hold;
  // The height cap: 440 makes the column scroll, 2000 leaves room for all of it.
  double cap;
  bool changesValue;
};
const WheelCase kWheelCases[] = {
    {"idle, in a popover that scrolls", Hold::none, 440, false},
    {"clicked, in a popover that scrolls", Hold::clicked, 440, false},
    {"held by its handle, in a popover that scrolls", Hold::grabbed, 440, false},
    {"idle, in a popover that cannot scroll", Hold::none, 2000, false},
    {"clicked, in a popover that cannot scroll", Hold::clicked, 2000, true},
    {"held by its handle, in a popover that cannot scroll", Hold::grabbed, 2000, true},
};

TEST(PopoverWheel, ScrollsAPopoverThatCanScrollAndMovesOnlyAFocusedSliderInOneThatCannot) {
  for (const WheelSlider& s : kWheelSliders) {
    for (const WheelCase& c : kWheelCases) {
      SCOPED_TRACE(std::string(s.name) + ", " + c.name);
      KeyboardHarness h;
      h.render(c.cap);
      h.window.showAt(kTrayItem, QRect(0, 0, 1280, 2400));
      ASSERT_TRUE(QTest::qWaitForWindowActive(&h.window));
      QSlider* slider = s.slider(h);
      QScrollBar* scroll = h.content->middle()->verticalScrollBar();
      const bool scrolls = c.cap < 1000;
      ASSERT_EQ(scroll->maximum() > 0, scrolls);
      // The column starts a little down, so that the slider is in view and can scroll on.
      if (scrolls) h.content->middle()->ensureWidgetVisible(slider, 0, 40);
      settle();
      if (c.hold == Hold::clicked) {
        QTest::mouseClick(slider, Qt::LeftButton, {}, handleCentre(slider));
        settle();
        ASSERT_EQ(QApplication::focusWidget(), slider) << "a click focuses the slider";
      }
      if (c.hold == Hold::grabbed)
        QTest::mousePress(slider, Qt::LeftButton, {}, handleCentre(slider));
      settle();
      ASSERT_EQ(slider->isSliderDown(), c.hold == Hold::grabbed);
      const double before = h.settings.*s.field;
      const int writesBefore = h.settingsWrites;

      // Several notches, as a user scrolling past: each one scrolls on.
      for (int notch = 0; notch < 3; ++notch) {
        const int scrolledBefore = scroll->value();
        wheelDownOver(slider);
        if (scrolls)
          EXPECT_GT(scroll->value(), scrolledBefore) << "notch " << notch;
        else
          EXPECT_EQ(scroll->value(), 0);
      }
      if (c.hold == Hold::grabbed)
        QTest::mouseRelease(slider, Qt::LeftButton, {}, handleCentre(slider));
      settle();

      if (c.changesValue) {
        EXPECT_LT(h.settings.*s.field, before);
        EXPECT_GT(h.settingsWrites, writesBefore);
      } else {
        EXPECT_EQ(h.settings.*s.field, before);
        EXPECT_EQ(h.settingsWrites, writesBefore);
      }
    }
  }
}

// Where `widget` lies in the middle part's viewport, and whether all of it shows there.
bool liesInView(KeyboardHarness& h, QWidget* widget) {
  PopoverMiddleArea* middle = h.content->middle();
  const QRect shown(widget->mapTo(middle->viewport(), QPoint(0, 0)), widget->size());
  return widget->isVisible() && !shown.isEmpty() && middle->viewport()->rect().contains(shown);
}

// Where `widget` lies against the viewport, for a failure's message.
std::string whereInView(KeyboardHarness& h, QWidget* widget) {
  PopoverMiddleArea* middle = h.content->middle();
  const QPoint at = widget->mapTo(middle->viewport(), QPoint(0, 0));
  return "at y " + std::to_string(at.y()) + ", " + std::to_string(widget->height()) +
         " high, in a viewport " + std::to_string(middle->viewport()->height()) +
         " high scrolled to " + std::to_string(middle->verticalScrollBar()->value()) + " of " +
         std::to_string(middle->verticalScrollBar()->maximum());
}

void scrollTo(KeyboardHarness& h, int value) {
  h.content->middle()->verticalScrollBar()->setValue(value);
  settle();
}

void clickCentre(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  settle();
}

// A notice or help text that the user's action brings up, and where the column stands when
// the user acts: the control the user clicks lies at the viewport's edge, so that what
// appears would lie out of sight if nothing scrolled.
struct RevealCase {
  const char* name;
  // Prepares the state, scrolls and clicks the control.
  void (*act)(KeyboardHarness&);
  // The state the application publishes after the click, or nothing.
  void (*publish)(KeyboardHarness&);
  QWidget* (*appeared)(KeyboardHarness&);
};

PopoverSystemSection* systemSection(KeyboardHarness& h) {
  return find<PopoverSystemSection>(*h.content);
}
PopoverAirGesturesSection* gesturesSection(KeyboardHarness& h) {
  return find<PopoverAirGesturesSection>(*h.content);
}
// Scrolls the column so that `widget` is the last thing in view.
void showAtTheBottom(KeyboardHarness& h, QWidget* widget) {
  PopoverMiddleArea* middle = h.content->middle();
  middle->verticalScrollBar()->setValue(0);
  middle->ensureWidgetVisible(widget, 0, 0);
  settle();
}

const RevealCase kRevealCases[] = {
    {"Launch at Login's notice, the column scrolled to the bottom",
     [](KeyboardHarness& h) {
       scrollTo(h, h.content->middle()->verticalScrollBar()->maximum());
       clickCentre(systemSection(h)->disclosure());
       scrollTo(h, h.content->middle()->verticalScrollBar()->maximum());
       clickCentre(systemSection(h)->row(PopoverSystemSection::launchAtLogin)->toggle());
       EXPECT_EQ(h.calls["onSetLaunchAtLogin(true)"], 1);
     },
     [](KeyboardHarness& h) {
       h.viewState.launchAtLoginNotice = LaunchAtLoginNoticeKind::requiresApplicationsInstall;
     },
     [](KeyboardHarness& h) -> QWidget* { return systemSection(h)->notice(); }},
    {"the System & Power group expanded at the bottom",
     [](KeyboardHarness& h) {
       scrollTo(h, h.content->middle()->verticalScrollBar()->maximum());
       clickCentre(systemSection(h)->disclosure());
     },
     nullptr, [](KeyboardHarness& h) { return systemSection(h)->options(); }},
    {"the wallpaper notice, the column scrolled to the bottom",
     [](KeyboardHarness& h) {
       auto* wallpaper = find<PopoverWallpaperSection>(*h.content);
       QWidget* card = wallpaper->card(WinterWallpaperPreset::auroraPeaks);
       showAtTheBottom(h, card);
       clickCentre(card);
       EXPECT_EQ(h.calls["onSelectWallpaper(auroraPeaks)"], 1);
       scrollTo(h, h.content->middle()->verticalScrollBar()->maximum());
     },
     [](KeyboardHarness& h) {
       h.viewState.wallpaperNotice = MistvaleStringKey::wallpaperApplyFailedNotice;
     },
     [](KeyboardHarness& h) -> QWidget* {
       return find<PopoverWallpaperSection>(*h.content)->notice();
     }},
    {"the camera privacy prompt under a switch at the bottom edge",
     [](KeyboardHarness& h) {
       showAtTheBottom(h, gesturesSection(h)->gesturesSwitch());
       clickCentre(gesturesSection(h)->gesturesSwitch());
       EXPECT_EQ(h.calls["onRequestAirGesturesToggle(true)"], 1);
     },
     [](KeyboardHarness& h) { h.viewState.showGesturePrivacyConfirm = true; },
     [](KeyboardHarness& h) { return gesturesSection(h)->confirmation(); }},
    {"the air gestures guide opened at the bottom edge",
     [](KeyboardHarness& h) {
       showAtTheBottom(h, gesturesSection(h)->guideDisclosure());
       clickCentre(gesturesSection(h)->guideDisclosure());
     },
     nullptr, [](KeyboardHarness& h) -> QWidget* { return gesturesSection(h)->guide(); }},
};

TEST(PopoverReveal, WhatTheUsersActionBringsUpIsScrolledIntoView) {
  for (const RevealCase& c : kRevealCases) {
    SCOPED_TRACE(c.name);
    KeyboardHarness h;
    ASSERT_TRUE(h.open());
    c.act(h);
    if (c.publish != nullptr) {
      c.publish(h);
      h.render();
    }
    QWidget* appeared = c.appeared(h);
    ASSERT_TRUE(appeared->isVisible());
    EXPECT_TRUE(liesInView(h, appeared)) << whereInView(h, appeared);
    // It grew first, as far as the cap of 440 lets the middle part (440 - 104).
    const double grown = std::min(336.0, h.content->middle()->measuredMiddleHeight());
    EXPECT_EQ(h.content->middle()->height(), static_cast<int>(std::lround(grown)));
  }
}

TEST(PopoverReveal, APopoverThatOpensWithANoticeStartsAtItsTop) {
  KeyboardHarness h;
  h.content->setShowSystemOptions(true);
  h.viewState.launchAtLoginNotice = LaunchAtLoginNoticeKind::requiresApproval;
  ASSERT_TRUE(h.open());
  EXPECT_TRUE(systemSection(h)->notice()->isVisible());
  EXPECT_EQ(h.content->middle()->verticalScrollBar()->value(), 0);
}

// Counts the keyboard controls that draw a focus ring: those whose picture changes when the
// focus goes to the window, and names the one it finds last.
int controlsWithARing(KeyboardHarness& h, QWidget** withRing = nullptr) {
  std::vector<std::pair<QWidget*, QImage>> pictures;
  for (QWidget* control : h.content->keyboardControls()) {
    if (control->isVisible()) pictures.emplace_back(control, control->grab().toImage());
  }
  QWidget* focused = QApplication::focusWidget();
  h.window.setFocus(Qt::OtherFocusReason);
  settle();
  int rings = 0;
  for (const auto& [control, picture] : pictures) {
    if (control->grab().toImage() == picture) continue;
    ++rings;
    if (withRing != nullptr) *withRing = control;
  }
  if (focused != nullptr) focused->setFocus(Qt::OtherFocusReason);
  settle();
  return rings;
}

struct ClickedControl {
  const char* name;
  QWidget* (*control)(KeyboardHarness&);
  QPoint (*at)(QWidget*);
};
QPoint centreOf(QWidget* widget) {
  return widget->rect().center();
}
const ClickedControl kClickedControls[] = {
    {"the Glow slider's handle",
     [](KeyboardHarness& h) -> QWidget* {
       return find<PopoverLightsSection>(*h.content)->glowRow()->slider();
     },
     [](QWidget* w) { return handleCentre(static_cast<QSlider*>(w)); }},
    {"the String Lights switch",
     [](KeyboardHarness& h) -> QWidget* {
       return find<PopoverLightsSection>(*h.content)->lightsSwitch();
     },
     centreOf},
    {"the First Snow card",
     [](KeyboardHarness& h) -> QWidget* {
       return find<PopoverAtmosphereSection>(*h.content)->card(SnowTheme::firstSnow);
     },
     centreOf},
    {"the bulb style picker",
     [](KeyboardHarness& h) -> QWidget* {
       return find<PopoverLightsSection>(*h.content)->stylePicker();
     },
     centreOf},
    {"the Pause button", [](KeyboardHarness& h) -> QWidget* { return pauseButton(h); }, centreOf},
    {"the Clear Snow button",
     [](KeyboardHarness& h) -> QWidget* {
       return find<PopoverToysEffectsSection>(*h.content)->clearSnowButton();
     },
     centreOf},
};

TEST(PopoverFocusRing, AClickFocusesWithoutARingAndTabShowsExactlyOneUntilTheNextClick) {
  for (const ClickedControl& c : kClickedControls) {
    SCOPED_TRACE(c.name);
    KeyboardHarness h;
    ASSERT_TRUE(h.open());
    // The keyboard was used before: the ring would show if a click did not end that.
    press(keyTarget(h), Qt::Key_Tab);
    QWidget* control = c.control(h);
    if (h.content->middle()->widget()->isAncestorOf(control)) {
      h.content->middle()->ensureWidgetVisible(control, 0, 20);
      settle();
    }
    QTest::mouseClick(control, Qt::LeftButton, {}, c.at(control));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), control) << "a click gives the focus";
    EXPECT_EQ(controlsWithARing(h), 0);

    press(keyTarget(h), Qt::Key_Tab);
    QWidget* withRing = nullptr;
    EXPECT_EQ(controlsWithARing(h, &withRing), 1);
    EXPECT_EQ(withRing, QApplication::focusWidget());

    // The next mouse action, on the popover's ground, hides it again.
    QTest::mouseClick(h.content->header(), Qt::LeftButton, {}, QPoint(4, 4));
    settle();
    EXPECT_EQ(controlsWithARing(h), 0);
  }
}

// Space on the camera confirmation's Cancel or Enable Camera closes it: the keyboard focus goes
// on, with its ring, to what takes its place, and the next Tab goes on from there.
TEST(PopoverFocusRing, TheFocusGoesOnFromTheClosedCameraConfirmation) {
  using Control = QWidget* (*)(PopoverAirGesturesSection&);
  struct Case {
    const char* name;
    Control button;
    const char* call;
    bool cameraOn;
    Control focusedAfter;
  };
  const Case kCases[] = {
      {"Cancel", [](PopoverAirGesturesSection& g) -> QWidget* { return g.cancelButton(); },
       "onCancelAirGestures", false,
       [](PopoverAirGesturesSection& g) -> QWidget* { return g.gesturesSwitch(); }},
      {"Enable Camera",
       [](PopoverAirGesturesSection& g) -> QWidget* { return g.enableCameraButton(); },
       "onConfirmAirGestures", true,
       [](PopoverAirGesturesSection& g) -> QWidget* { return g.guideDisclosure(); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    KeyboardHarness h;
    h.viewState.showGesturePrivacyConfirm = true;
    ASSERT_TRUE(h.open());
    PopoverAirGesturesSection* gestures = gesturesSection(h);
    // From the switch to the button with Tab, as a keyboard user goes.
    gestures->gesturesSwitch()->setFocus(Qt::TabFocusReason);
    for (int tabs = 0; tabs < 2 && QApplication::focusWidget() != c.button(*gestures); ++tabs)
      press(keyTarget(h), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), c.button(*gestures));
    press(keyTarget(h), Qt::Key_Space);
    EXPECT_EQ(h.calls[c.call], 1);
    h.viewState.showGesturePrivacyConfirm = false;
    h.viewState.airGesturesEnabled = c.cameraOn;
    h.render();

    QWidget* const focused = c.focusedAfter(*gestures);
    EXPECT_EQ(QApplication::focusWidget(), focused);
    QWidget* withRing = nullptr;
    EXPECT_EQ(controlsWithARing(h, &withRing), 1);
    EXPECT_EQ(withRing, focused);
    focused->setFocus(Qt::TabFocusReason);
    settle();
    const auto order = h.readingOrder();
    const auto at = std::find_if(order.begin(), order.end(),
                                 [&](const auto& entry) { return entry.first == focused; });
    ASSERT_NE(at, order.end());
    ASSERT_NE(std::next(at), order.end());
    press(keyTarget(h), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), std::next(at)->first);
  }
}

// WCAG's contrast ratio of two opaque colours.
double contrastRatio(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& colour) {
    const auto linear = [](double channel) {
      return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The ring of a switch that is on stands out from the switch's accent fill as much as the ring
// of a control on the popover's ground stands out from the ground, in either scheme.
TEST(PopoverFocusRing, TheRingOfASwitchThatIsOnStandsOutAsMuchAsElsewhere) {
  for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
    SCOPED_TRACE(scheme == ColorScheme::light ? "light" : "dark");
    KeyboardHarness h;
    const PopoverAppearance appearance = PopoverAppearance::make(scheme, kAccent);
    h.content->setAppearance(appearance);
    h.viewState.airGesturesEnabled = true;
    ASSERT_TRUE(h.open());
    PopoverSwitch* toggle = gesturesSection(h)->gesturesSwitch();
    showAtTheBottom(h, toggle);
    toggle->setFocus(Qt::TabFocusReason);
    press(keyTarget(h), Qt::Key_Tab);
    press(keyTarget(h), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), toggle);
    ASSERT_TRUE(toggle->isOn());
    ASSERT_EQ(toggle->size(), toggle->sizeHint());
    const QImage picture = toggle->grab().toImage();
    const qreal scale = picture.devicePixelRatio();
    // The fill, in the track's middle left of the knob (which is at the right), and the pixel
    // that stands out from it most across the track's top edge left of the knob: the ring's.
    const QColor fill = picture.pixelColor(QPoint(qRound(6 * scale), qRound(7.5 * scale)));
    QColor ring = fill;
    for (int y = 0; y < qRound(5 * scale); ++y) {
      const QColor pixel = picture.pixelColor(QPoint(qRound(9 * scale), y));
      if (contrastRatio(pixel, fill) > contrastRatio(ring, fill)) ring = pixel;
    }
    EXPECT_GE(contrastRatio(ring, fill),
              0.9 * contrastRatio(appearance.accent, appearance.background))
        << "ring " << ring.name().toStdString() << " on " << fill.name().toStdString();
  }
}

// The ways a switch can be asked to flip: a click, and a screen reader's toggle action.
struct SwitchFlip {
  const char* name;
  void (*flip)(QAbstractButton*);
};
const SwitchFlip kSwitchFlips[] = {
    {"clicked", [](QAbstractButton* b) { clickCentre(b); }},
    {"toggled by a screen reader",
     [](QAbstractButton* b) {
       QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(b);
       ASSERT_NE(accessible, nullptr);
       ASSERT_NE(accessible->actionInterface(), nullptr);
       ASSERT_TRUE(accessible->actionInterface()->actionNames().contains(
           QAccessibleActionInterface::toggleAction()));
       accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
       settle();
     }},
};

bool accessiblyChecked(QWidget* widget) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  return accessible != nullptr && accessible->state().checked;
}

TEST(PopoverSwitchState, CancellingTheCameraPromptLeavesTheSwitchOffForEveryReader) {
  for (const SwitchFlip& f : kSwitchFlips) {
    SCOPED_TRACE(f.name);
    KeyboardHarness h;
    ASSERT_TRUE(h.open());
    PopoverAirGesturesSection* gestures = gesturesSection(h);
    PopoverSwitch* toggle = gestures->gesturesSwitch();
    showAtTheBottom(h, toggle);
    f.flip(toggle);
    EXPECT_EQ(h.calls["onRequestAirGesturesToggle(true)"], 1);
    // Asking changes nothing the switch shows or says.
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(accessiblyChecked(toggle));

    h.viewState.showGesturePrivacyConfirm = true;
    h.render();
    clickCentre(gestures->cancelButton());
    EXPECT_EQ(h.calls["onCancelAirGestures"], 1);
    h.viewState.showGesturePrivacyConfirm = false;
    h.render();

    EXPECT_FALSE(toggle->isOn());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(accessiblyChecked(toggle));

    // Confirmed instead, all three say on.
    f.flip(toggle);
    h.viewState.airGesturesEnabled = true;
    h.render();
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(accessiblyChecked(toggle));
  }
}

// Where a language switch leaves the open popover: inside the work area, at its anchor.
TEST(PopoverWindowPlacement, ALanguageSwitchKeepsTheOpenPopoverInsideTheWorkArea) {
  const QString folder = QStringLiteral(MISTVALE_POPOVER_ARTIFACT_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  const struct {
    const char* name;
    QRect anchor;
  } anchors[] = {{"tray on a bottom panel", kTrayItem}, {"tray on a top panel", {1240, 4, 24, 24}}};
  for (const auto& a : anchors) {
    SCOPED_TRACE(a.name);
    const QRect workArea = a.anchor.top() < 100 ? QRect(0, 32, 1280, 688) : kWorkArea;
    KeyboardHarness h;
    // The system group open makes the popover as tall as the cap allows.
    h.content->setShowSystemOptions(true);
    h.render(MenuBarPopoverContentView::maxPopoverHeightForVisibleHeight(workArea.height()));
    h.window.showAt(a.anchor, workArea);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.window));
    for (ResolvedLanguage language :
         {ResolvedLanguage::zhHans, ResolvedLanguage::en, ResolvedLanguage::zhHans}) {
      SCOPED_TRACE(rawValue(language));
      h.viewState.resolvedLanguage = language;
      h.render(MenuBarPopoverContentView::maxPopoverHeightForVisibleHeight(workArea.height()));
      const QRect frame = h.window.geometry();
      EXPECT_TRUE(workArea.contains(frame)) << frame.y() << "+" << frame.height();
      // It still opens towards the work area from its anchor, clear of it.
      EXPECT_FALSE(frame.intersects(a.anchor));
      EXPECT_TRUE(h.window.grab().save(
          QDir(folder).filePath(QString("after-switch-%1-%2.png")
                                    .arg(a.anchor.top() < 100 ? "top" : "bottom",
                                         QString::fromLatin1(rawValue(language))))));
    }
  }
}

// The air gestures guide's emoji, each laid out as the guide lays it out, with the colour
// font: as colour pictures, not monochrome text glyphs.
TEST(PopoverEmoji, TheGuideDrawsEveryEmojiInColour) {
  ASSERT_FALSE(colorEmojiFamily().isEmpty()) << "no colour emoji font installed";
  const QStringList expected{"👋", "✊", "🖐\uFE0F", "✌\uFE0F", "🫶", "🤏", "☝\uFE0F", "🙌"};
  for (ResolvedLanguage language : allCases<ResolvedLanguage>()) {
    SCOPED_TRACE(rawValue(language));
    const QString guide =
        popoverText(MistvaleStrings{language}.text(MistvaleStringKey::airGesturesGuideLines));
    QStringList found;
    for (const PopoverTextRange& range : emojiRanges(guide))
      found.push_back(guide.mid(range.start, range.length));
    // The fist's arrow and every word stay text.
    EXPECT_EQ(found, expected);
    for (const QString& emoji : found) {
      SCOPED_TRACE(emoji.toStdString());
      PopoverWrappedText text(10, QFont::Normal);
      text.applyState(emoji, Qt::black);
      text.resize(40, text.heightForWidth(40));
      const QImage image = text.grab().toImage();
      int coloured = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          const QColor pixel = image.pixelColor(x, y);
          if (pixel.alpha() > 128 && pixel.hsvSaturation() > 80 && pixel.value() > 80) ++coloured;
        }
      }
      EXPECT_GT(coloured, 10) << "drawn as a monochrome glyph";
    }
  }
}

TEST(PopoverEmoji, OnlyEmojiAreSetInTheColourFont) {
  const struct {
    const char* text;
    std::vector<PopoverTextRange> ranges;
  } cases[] = {
      {"7 Air Gestures → text", {}}, {"✌ without selector", {}},
      {"✌\uFE0F Peace", {{0, 2}}},   {"a ✋ b", {{2, 1}}},
      {"👍🏽!", {{0, 4}}},       {"👩\u200D❤\uFE0F\u200D👩 x", {{0, 8}}},
      {"雪☝\uFE0F擦", {{1, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(emojiRanges(QString::fromUtf8(c.text)), c.ranges);
  }
}

}  // namespace
}  // namespace mistvale
