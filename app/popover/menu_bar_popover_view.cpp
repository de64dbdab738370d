#include "app/popover/menu_bar_popover_view.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "app/popover/popover_sections.h"

namespace mistvale {
namespace {

PopoverAppearance appearanceFor(ColorScheme scheme) {
  return PopoverAppearance::make(scheme, QApplication::palette().color(QPalette::Highlight));
}

}  // namespace

MenuBarPopoverView::MenuBarPopoverView(AppState& appState, std::function<void()> onQuit,
                                       ColorScheme scheme, QWidget* parent)
    : QWidget(parent),
      appState_(appState),
      onQuit_(std::move(onQuit)),
      content_(new MenuBarPopoverContentView(
          appearanceFor(scheme),
          PopoverExpandedGroups{.showSystemOptions = false, .showGestureGuide = false}, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(content_);
  addPopoverSections(*content_);
  observer_ = appState_.objectWillChange().connect([this] { stateWillChange(); });
  refresh();
}

MenuBarPopoverView::~MenuBarPopoverView() {
  appState_.objectWillChange().disconnect(observer_);
}

void MenuBarPopoverView::refresh() {
  content_->present(appState_.popoverViewState(), appState_.settingsBinding(),
                    appState_.makePopoverActions(onQuit_), appState_.popoverMaxHeight());
}

void MenuBarPopoverView::setColorScheme(ColorScheme scheme) {
  content_->setAppearance(appearanceFor(scheme));
}

// The state tells its observers before a value changes, so the view reads the new values
// on a later turn of the event loop, once for any number of changes in between.
void MenuBarPopoverView::stateWillChange() {
  if (renderPending_) return;
  renderPending_ = true;
  QTimer::singleShot(0, this, [this] {
    renderPending_ = false;
    refresh();
  });
}

}  // namespace mistvale
