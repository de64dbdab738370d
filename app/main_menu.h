#pragma once

#include <QMenu>
#include <functional>
#include <memory>

#include "core/settings/app_language.h"

namespace mistvale {

// The application's main menu in one language: "Quit Mistvale" (Ctrl+Q) at its top level,
// calling `onQuit`. It serves as the tray item's context menu; its actions are also added to
// the popover so that their shortcuts work while the popover has the keyboard. It holds no
// editing commands, since nothing in the application takes text.
[[nodiscard]] std::unique_ptr<QMenu> buildMainMenu(ResolvedLanguage language,
                                                   std::function<void()> onQuit);

// The commands of a menu and its submenus, without the submenus' own items and separators.
[[nodiscard]] QList<QAction*> menuCommands(const QMenu& menu);

}  // namespace mistvale
