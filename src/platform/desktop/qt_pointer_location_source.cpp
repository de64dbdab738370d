#include "platform/desktop/qt_pointer_location_source.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "platform/desktop/qt_screen_source.h"
#include "platform/desktop/x11_desktop_space.h"

namespace mistvale {

Point QtPointerLocationSource::pointerLocation() const {
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (primary == nullptr) return {};
  const QPoint logical = QCursor::pos();
  // Qt reports the pointer in the logical pixels of the screen under it; the root pixel is
  // that screen's top-left plus the offset scaled back up.
  const QScreen* under = QGuiApplication::screenAt(logical);
  if (under == nullptr) under = primary;
  const QRect area = under->geometry();
  const double ratio = under->devicePixelRatio();
  const auto x = area.x() + std::llround((logical.x() - area.x()) * ratio);
  const auto y = area.y() + std::llround((logical.y() - area.y()) * ratio);

  const X11DesktopSpace space(qtScreenPixelRect(*primary), primary->devicePixelRatio());
  return space.globalPointAtPixel(x, y);
}

}  // namespace mistvale
