#include "app/popover/popover_focus_ring.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QStyle>
#include <QWidget>

namespace mistvale {
namespace {

// A key that moves nothing by itself: a modifier held for a shortcut or a click.
bool isModifierKey(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock: return true;
    default: return false;
  }
}

}  // namespace

PopoverFocusRing::PopoverFocusRing() {
  qApp->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [](QWidget* old, QWidget* now) {
    refresh(old);
    refresh(now);
  });
}

PopoverFocusRing& PopoverFocusRing::shared() {
  // A child of the application object, which ends it: the pointer clears when it goes, and an
  // application made again (as the tests do) gets a watcher of its own.
  static QPointer<PopoverFocusRing> ring;
  if (ring == nullptr) {
    ring = new PopoverFocusRing;
    ring->setParent(qApp);
  }
  return *ring;
}

void PopoverFocusRing::watch() {
  if (qApp != nullptr) shared();
}

bool PopoverFocusRing::keyboardInUse() {
  return qApp != nullptr && shared().keyboardInUse_;
}

bool PopoverFocusRing::isShownOn(const QWidget& control) {
  return control.hasFocus() && keyboardInUse();
}

bool PopoverFocusRing::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      if (!isModifierKey(static_cast<QKeyEvent*>(event)->key())) setKeyboardInUse(true);
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress: setKeyboardInUse(false); break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

void PopoverFocusRing::setKeyboardInUse(bool inUse) {
  if (inUse == keyboardInUse_) return;
  keyboardInUse_ = inUse;
  refresh(QApplication::focusWidget());
}

void PopoverFocusRing::refresh(QWidget* widget) {
  if (widget == nullptr) return;
  const bool shown = isShownOn(*widget);
  if (widget->property(kProperty).toBool() != shown) {
    widget->setProperty(kProperty, shown);
    // A style sheet reads dynamic properties only when it is applied again.
    if (!widget->styleSheet().isEmpty()) {
      widget->style()->unpolish(widget);
      widget->style()->polish(widget);
    }
  }
  widget->update();
}

}  // namespace mistvale
