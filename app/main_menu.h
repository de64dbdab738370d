#pragma once

#include <QMenu>
#include <functional>
#include <memory>

#include "core/settings/app_language.h"

namespace mistvale {

// The application's main menu in one language: the application menu (Quit) and the Edit
// menu (Undo, Redo, Cut, Copy, Paste, Select All), each with its shortcut. It serves as the
// tray item's context menu; its actions are also added to the popover so that their
// shortcuts work while the popover has the keyboard.
//
// Quit calls `onQuit`; the Edit actions go to the widget that has the keyboard focus, when
// it offers the matching slot (line edits and text edits do).
[[nodiscard]] std::unique_ptr<QMenu> buildMainMenu(ResolvedLanguage language,
                                                   std::function<void()> onQuit);

// The commands of a menu and its submenus, without the submenus' own items and separators.
[[nodiscard]] QList<QAction*> menuCommands(const QMenu& menu);

}  // namespace mistvale
