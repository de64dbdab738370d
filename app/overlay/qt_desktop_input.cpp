#include "app/overlay/qt_desktop_input.h"

#include <QGuiApplication>

namespace mistvale {

QtKeyboardModifierSource::QtKeyboardModifierSource() {
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    chords_ = std::make_unique<X11AltChordWatcher>();
}

QtKeyboardModifierSource::~QtKeyboardModifierSource() = default;

KeyboardModifiers QtKeyboardModifierSource::currentModifiers() const {
  // Asks the window system rather than the last event, since the overlays normally receive no
  // key events at all.
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  const bool alt = held.testFlag(Qt::AltModifier);
  // Read after the modifiers, so that a key pressed before they were read is counted; asked on
  // every poll, Alt held or not, since the watcher learns from its own reply that Alt went up.
  const bool chorded = chords_ != nullptr && chords_->queryAltChorded();
  return KeyboardModifiers{
      .shift = held.testFlag(Qt::ShiftModifier),
      .control = held.testFlag(Qt::ControlModifier),
      .alt = alt,
      .meta = held.testFlag(Qt::MetaModifier),
      .keyPressedWithAlt = alt && chorded,
  };
}

QtApplicationActivitySource::QtApplicationActivitySource() {
  if (qGuiApp == nullptr) return;
  wasActive_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
  connection_ = QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, qGuiApp,
                                 [this](Qt::ApplicationState state) {
                                   const bool active = state == Qt::ApplicationActive;
                                   const bool resigned = wasActive_ && !active;
                                   wasActive_ = active;
                                   if (resigned && handler_) handler_();
                                 });
}

QtApplicationActivitySource::~QtApplicationActivitySource() {
  QObject::disconnect(connection_);
}

}  // namespace mistvale
