#include "app/main_menu.h"

#include <QKeySequence>

#include "core/localization/mistvale_strings.h"

namespace mistvale {
namespace {

QString text(const MistvaleStrings& strings, MistvaleStringKey key) {
  const std::string_view value = strings.text(key);
  return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

}  // namespace

std::unique_ptr<QMenu> buildMainMenu(ResolvedLanguage language, std::function<void()> onQuit) {
  const MistvaleStrings strings{language};
  auto menu = std::make_unique<QMenu>(text(strings, MistvaleStringKey::brandName));

  // Quit sits at the menu's top level, where a right-click on the tray item shows it at
  // once. There are no editing commands: a tray menu holds the keyboard while it is open,
  // and the popover has no text field that could receive them.
  QAction* quit = menu->addAction(text(strings, MistvaleStringKey::menuQuitMistvale));
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  quit->setObjectName("quit");
  QObject::connect(quit, &QAction::triggered, menu.get(), [onQuit = std::move(onQuit)] {
    if (onQuit) onQuit();
  });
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
