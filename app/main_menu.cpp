#include "app/main_menu.h"

#include <QApplication>
#include <QKeySequence>
#include <QWidget>

#include "core/localization/mistvale_strings.h"

namespace mistvale {
namespace {

QString text(const MistvaleStrings& strings, MistvaleStringKey key) {
  const std::string_view value = strings.text(key);
  return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// Sends an editing command to the focused widget, as a menu item without a target travels
// the responder chain.
void sendToFocusedWidget(const char* slot) {
  QWidget* focused = QApplication::focusWidget();
  if (focused == nullptr) return;
  const QByteArray signature = QByteArray(slot) + "()";
  if (focused->metaObject()->indexOfMethod(signature.constData()) < 0) return;
  QMetaObject::invokeMethod(focused, slot);
}

struct EditItem {
  MistvaleStringKey title;
  const char* slot;
  QKeySequence shortcut;
  bool separatorBefore;
};

}  // namespace

std::unique_ptr<QMenu> buildMainMenu(ResolvedLanguage language, std::function<void()> onQuit) {
  const MistvaleStrings strings{language};
  auto menu = std::make_unique<QMenu>(text(strings, MistvaleStringKey::brandName));

  QMenu* applicationMenu = menu->addMenu(text(strings, MistvaleStringKey::brandName));
  QAction* quit = applicationMenu->addAction(text(strings, MistvaleStringKey::menuQuitMistvale));
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  quit->setObjectName("quit");
  QObject::connect(quit, &QAction::triggered, menu.get(), [onQuit = std::move(onQuit)] {
    if (onQuit) onQuit();
  });

  QMenu* editMenu = menu->addMenu(text(strings, MistvaleStringKey::menuEdit));
  const EditItem items[] = {
      {MistvaleStringKey::menuUndo, "undo", QKeySequence(Qt::CTRL | Qt::Key_Z), false},
      {MistvaleStringKey::menuRedo, "redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), false},
      {MistvaleStringKey::menuCut, "cut", QKeySequence(Qt::CTRL | Qt::Key_X), true},
      {MistvaleStringKey::menuCopy, "copy", QKeySequence(Qt::CTRL | Qt::Key_C), false},
      {MistvaleStringKey::menuPaste, "paste", QKeySequence(Qt::CTRL | Qt::Key_V), false},
      {MistvaleStringKey::menuSelectAll, "selectAll", QKeySequence(Qt::CTRL | Qt::Key_A), false},
  };
  for (const auto& item : items) {
    if (item.separatorBefore) editMenu->addSeparator();
    QAction* action = editMenu->addAction(text(strings, item.title));
    action->setShortcut(item.shortcut);
    action->setObjectName(item.slot);
    const char* slot = item.slot;
    QObject::connect(action, &QAction::triggered, menu.get(),
                     [slot] { sendToFocusedWidget(slot); });
  }
  return menu;
}

QList<QAction*> menuCommands(const QMenu& menu) {
  QList<QAction*> commands;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) continue;
    if (const QMenu* submenu = action->menu()) {
      commands += menuCommands(*submenu);
    } else {
      commands.push_back(action);
    }
  }
  return commands;
}

}  // namespace mistvale
