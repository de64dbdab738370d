#include "app/popover_root_view.h"

#include <QTimer>
#include <algorithm>

namespace mistvale {
namespace {

// The empty panel's height until the sections fill it.
constexpr int kEmptyHeight = 240;

}  // namespace

PopoverRootView::PopoverRootView(AppState& appState, QWidget* parent)
    : QWidget(parent), appState_(appState) {
  setAutoFillBackground(true);
  observer_ = appState_.objectWillChange().connect([this] { stateWillChange(); });
}

PopoverRootView::~PopoverRootView() {
  appState_.objectWillChange().disconnect(observer_);
}

QSize PopoverRootView::sizeHint() const {
  const int cap = static_cast<int>(appState_.popoverMaxHeight());
  return {kWidth, std::min(kEmptyHeight, cap)};
}

// The state tells its observers before a value changes, so the view reads the new values
// on a later turn of the event loop, once for any number of changes in between.
void PopoverRootView::stateWillChange() {
  if (refreshPending_) return;
  refreshPending_ = true;
  QTimer::singleShot(0, this, [this] {
    refreshPending_ = false;
    updateGeometry();
    update();
  });
}

}  // namespace mistvale
