#include "platform/desktop/qt_screen_source.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/desktop/display_numbers.h"
#include "platform/desktop/monitor_areas.h"
#include "platform/desktop/x11_desktop_space.h"
#include "platform/desktop/x11_work_area.h"

namespace mistvale {

QtScreenSource::QtScreenSource(std::string displayName)
    : displayName_(displayName),
      reader_(std::move(displayName)),
      signalContext_(std::make_unique<QObject>()) {
  auto* app = qGuiApp;
  if (app == nullptr) return;
  QObject::connect(app, &QGuiApplication::screenAdded, signalContext_.get(), [this](QScreen* s) {
    watchScreen(s);
    notifyChanged();
  });
  QObject::connect(app, &QGuiApplication::screenRemoved, signalContext_.get(),
                   [this](QScreen*) { notifyChanged(); });
  QObject::connect(app, &QGuiApplication::primaryScreenChanged, signalContext_.get(),
                   [this](QScreen*) { notifyChanged(); });
  for (QScreen* screen : QGuiApplication::screens())
    watchScreen(screen);
}

QtScreenSource::~QtScreenSource() = default;

void QtScreenSource::watchScreen(QScreen* screen) {
  QObject* context = signalContext_.get();
  QObject::connect(screen, &QScreen::geometryChanged, context, [this] { notifyChanged(); });
  // Qt reports a new work area (a panel appearing or moving) as a change of this.
  QObject::connect(screen, &QScreen::availableGeometryChanged, context,
                   [this] { notifyChanged(); });
  QObject::connect(screen, &QScreen::physicalDotsPerInchChanged, context,
                   [this] { notifyChanged(); });
}

void QtScreenSource::notifyChanged() {
  if (changedHandler_) changedHandler_();
}

void QtScreenSource::setScreensChangedHandler(std::function<void()> handler) {
  changedHandler_ = std::move(handler);
}

std::vector<PlatformScreen> QtScreenSource::screens() const {
  const QList<QScreen*> qtScreens = QGuiApplication::screens();
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (qtScreens.isEmpty() || primary == nullptr) return {};

  const X11DesktopSpace space(qtScreenPixelRect(*primary), primary->devicePixelRatio());
  std::vector<StrutPartial> struts;
  PixelRect root;
  X11WorkAreas workAreas;
  if (auto state = reader_.read()) {
    struts = dockStruts(*state, reader_.session()->atoms);
    root = state->root;
    if (auto areas = readX11WorkAreas(*reader_.session(), state->currentDesktop)) {
      workAreas = std::move(*areas);
    }
  }

  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(qtScreens.size()));
  for (const QScreen* screen : qtScreens)
    names.push_back(screen->name().toStdString());
  const auto numbers = displayNumbersForMonitors(x11ScreenNumber(displayName_), names);

  // Screens are numbered over every monitor, so that dropping one does not renumber the rest.
  // A monitor within another of its X screen (Qt lists each X screen's monitors as virtual
  // siblings) gets no screen: its pixels are the other's.
  std::vector<MonitorArea> areas;
  areas.reserve(names.size());
  for (const QScreen* screen : qtScreens) {
    int xScreen = 0;
    const QList<QScreen*> siblings = screen->virtualSiblings();
    while (xScreen < qtScreens.size() && !siblings.contains(qtScreens[xScreen]))
      ++xScreen;
    areas.push_back({xScreen, qtScreenPixelRect(*screen)});
  }
  const std::vector<bool> own = monitorsWithOwnArea(areas);

  std::vector<PlatformScreen> result;
  result.reserve(names.size());
  for (qsizetype i = 0; i < qtScreens.size(); ++i) {
    if (!own[static_cast<std::size_t>(i)]) continue;
    const QScreen& screen = *qtScreens[i];
    const PixelRect monitor = areas[static_cast<std::size_t>(i)].rect;
    // What the struts standing on this monitor leave, and within it what the window manager's
    // work areas leave beyond them: panels that are no dock windows (a shell's top bar) show
    // only in the latter.
    const PixelRect visible = freeAreaOfMonitor(monitor, root, struts, workAreas);
    // Of the monitors of this X screen: only they share its work areas.
    std::vector<PixelRect> siblings;
    for (const MonitorArea& area : areas) {
      if (area.xScreen == areas[static_cast<std::size_t>(i)].xScreen) siblings.push_back(area.rect);
    }
    const auto panelStrip = compositorPanelStrip(monitor, siblings, root, struts, workAreas);
    result.push_back({
        .displayNumber = numbers[static_cast<std::size_t>(i)],
        .frame = space.globalRect(monitor),
        .visibleFrame = space.globalRect(visible),
        .backingScaleFactor = screen.devicePixelRatio(),
        .auxiliaryTopLeftArea = std::nullopt,
        .auxiliaryTopRightArea = std::nullopt,
        .compositorPanelStrip =
            panelStrip ? std::optional<Rect>(space.globalRect(*panelStrip)) : std::nullopt,
    });
  }
  return result;
}

std::vector<StrutPartial> dockStruts(const X11DesktopState& state, const X11Atoms& atoms) {
  std::vector<StrutPartial> struts;
  for (const X11WindowProperties& window : state.windows) {
    if (!window.strut || !isX11WindowShown(window, atoms, state.currentDesktop)) continue;
    if (x11WindowLayer(window, atoms) != kDockWindowLayer) continue;
    struts.push_back(*window.strut);
  }
  return struts;
}

PixelRect qtScreenPixelRect(const QScreen& screen) {
  const QRect g = screen.geometry();
  const double ratio = screen.devicePixelRatio();
  return {g.x(), g.y(), std::llround(g.width() * ratio), std::llround(g.height() * ratio)};
}

int x11ScreenNumber(const std::string& displayName) {
  const char* name = displayName.empty() ? std::getenv("DISPLAY") : displayName.c_str();
  if (name == nullptr) return 0;
  char* host = nullptr;
  int display = 0;
  int screen = 0;
  const int parsed = xcb_parse_display(name, &host, &display, &screen);
  std::free(host);
  return parsed != 0 ? screen : 0;
}

}  // namespace mistvale
