#pragma once

#include <xcb/xcb.h>

#include "core/base/result.h"

namespace mistvale {

// The atoms the desktop layer reads, interned together in one round trip. Atoms are the
// server's for as long as it runs, so a set stays valid for its connection's lifetime.
struct X11Atoms {
  xcb_atom_t netClientList = XCB_ATOM_NONE;
  xcb_atom_t netClientListStacking = XCB_ATOM_NONE;
  xcb_atom_t netSupportingWmCheck = XCB_ATOM_NONE;
  xcb_atom_t netCurrentDesktop = XCB_ATOM_NONE;
  xcb_atom_t netWmDesktop = XCB_ATOM_NONE;
  xcb_atom_t netWmState = XCB_ATOM_NONE;
  xcb_atom_t netWmStateHidden = XCB_ATOM_NONE;
  xcb_atom_t netWmStateFullscreen = XCB_ATOM_NONE;
  xcb_atom_t netWmStateAbove = XCB_ATOM_NONE;
  xcb_atom_t netWmWindowType = XCB_ATOM_NONE;
  xcb_atom_t netWmWindowTypeDesktop = XCB_ATOM_NONE;
  xcb_atom_t netWmWindowTypeDock = XCB_ATOM_NONE;
  xcb_atom_t netWmWindowTypeToolbar = XCB_ATOM_NONE;
  xcb_atom_t netWmWindowTypeMenu = XCB_ATOM_NONE;
  xcb_atom_t netWmWindowTypeUtility = XCB_ATOM_NONE;
  xcb_atom_t netWmWindowTypeSplash = XCB_ATOM_NONE;
  xcb_atom_t netWmWindowTypeDialog = XCB_ATOM_NONE;
  xcb_atom_t netWmWindowTypeDropdownMenu = XCB_ATOM_NONE;
  xcb_atom_t netWmWindowTypePopupMenu = XCB_ATOM_NONE;
  xcb_atom_t netWmWindowTypeTooltip = XCB_ATOM_NONE;
  xcb_atom_t netWmWindowTypeNotification = XCB_ATOM_NONE;
  xcb_atom_t netWmWindowTypeCombo = XCB_ATOM_NONE;
  xcb_atom_t netWmWindowTypeDnd = XCB_ATOM_NONE;
  xcb_atom_t netWmWindowTypeNormal = XCB_ATOM_NONE;
  xcb_atom_t netFrameExtents = XCB_ATOM_NONE;
  xcb_atom_t gtkFrameExtents = XCB_ATOM_NONE;
  xcb_atom_t netWmWindowOpacity = XCB_ATOM_NONE;
  xcb_atom_t netWmPid = XCB_ATOM_NONE;
  xcb_atom_t netWmStrut = XCB_ATOM_NONE;
  xcb_atom_t netWmStrutPartial = XCB_ATOM_NONE;

  // Interns every atom; fails only when the connection broke.
  [[nodiscard]] static Result<X11Atoms> intern(xcb_connection_t* connection);
};

}  // namespace mistvale
