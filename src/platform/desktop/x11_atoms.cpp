/*
 * Looks up the desktop layer's atoms by walking one table twice: the first pass sends a request
 * for each name, the second collects the replies and stores each atom in the member its row points
 * to. A failed reply discards the whole set, so a caller never gets one that is partly filled.
 */
#include "platform/desktop/x11_atoms.h"

#include <array>
#include <cstring>

#include "platform/desktop/xcb_handles.h"

namespace mistvale {

namespace {

// Ties a name as the server knows it to the X11Atoms member that receives its atom.
struct AtomName {
  const char* name;
  xcb_atom_t X11Atoms::*member;
};

// A new atom needs both a member in X11Atoms and a row here; a member without a row would stay
// XCB_ATOM_NONE. The order of the rows does not matter.
constexpr AtomName kAtomNames[] = {
    {"_NET_CLIENT_LIST", &X11Atoms::netClientList},
    {"_NET_CLIENT_LIST_STACKING", &X11Atoms::netClientListStacking},
    {"_NET_SUPPORTING_WM_CHECK", &X11Atoms::netSupportingWmCheck},
    {"_NET_CURRENT_DESKTOP", &X11Atoms::netCurrentDesktop},
    {"_NET_WM_DESKTOP", &X11Atoms::netWmDesktop},
    {"_NET_WM_STATE", &X11Atoms::netWmState},
    {"_NET_WM_STATE_HIDDEN", &X11Atoms::netWmStateHidden},
    {"_NET_WM_STATE_FULLSCREEN", &X11Atoms::netWmStateFullscreen},
    {"_NET_WM_STATE_ABOVE", &X11Atoms::netWmStateAbove},
    {"_NET_WM_WINDOW_TYPE", &X11Atoms::netWmWindowType},
    {"_NET_WM_WINDOW_TYPE_DESKTOP", &X11Atoms::netWmWindowTypeDesktop},
    {"_NET_WM_WINDOW_TYPE_DOCK", &X11Atoms::netWmWindowTypeDock},
    {"_NET_WM_WINDOW_TYPE_TOOLBAR", &X11Atoms::netWmWindowTypeToolbar},
    {"_NET_WM_WINDOW_TYPE_MENU", &X11Atoms::netWmWindowTypeMenu},
    {"_NET_WM_WINDOW_TYPE_UTILITY", &X11Atoms::netWmWindowTypeUtility},
    {"_NET_WM_WINDOW_TYPE_SPLASH", &X11Atoms::netWmWindowTypeSplash},
    {"_NET_WM_WINDOW_TYPE_DIALOG", &X11Atoms::netWmWindowTypeDialog},
    {"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", &X11Atoms::netWmWindowTypeDropdownMenu},
    {"_NET_WM_WINDOW_TYPE_POPUP_MENU", &X11Atoms::netWmWindowTypePopupMenu},
    {"_NET_WM_WINDOW_TYPE_TOOLTIP", &X11Atoms::netWmWindowTypeTooltip},
    {"_NET_WM_WINDOW_TYPE_NOTIFICATION", &X11Atoms::netWmWindowTypeNotification},
    {"_NET_WM_WINDOW_TYPE_COMBO", &X11Atoms::netWmWindowTypeCombo},
    {"_NET_WM_WINDOW_TYPE_DND", &X11Atoms::netWmWindowTypeDnd},
    {"_NET_WM_WINDOW_TYPE_NORMAL", &X11Atoms::netWmWindowTypeNormal},
    {"_NET_FRAME_EXTENTS", &X11Atoms::netFrameExtents},
    {"_GTK_FRAME_EXTENTS", &X11Atoms::gtkFrameExtents},
    {"_NET_WM_WINDOW_OPACITY", &X11Atoms::netWmWindowOpacity},
    {"_NET_WM_PID", &X11Atoms::netWmPid},
    {"_NET_WM_STRUT", &X11Atoms::netWmStrut},
    {"_NET_WM_STRUT_PARTIAL", &X11Atoms::netWmStrutPartial},
};

}  // namespace

Result<X11Atoms> X11Atoms::intern(xcb_connection_t* connection) {
  constexpr std::size_t kCount = std::size(kAtomNames);
  std::array<xcb_intern_atom_cookie_t, kCount> cookies{};
  for (std::size_t i = 0; i < kCount; ++i) {
    const char* name = kAtomNames[i].name;
    // The 0 lets the server create names it does not know yet, so an atom is valid even if no
    // client has used it. The length excludes the terminating null.
    cookies[i] =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  }
  X11Atoms atoms;
  for (std::size_t i = 0; i < kCount; ++i) {
    // Waiting starts only after the last request is queued; waiting inside the first loop would
    // cost a round trip for each atom.
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr));
    if (!reply) return makeError("X11Atoms::intern(): the X server did not answer");
    // Cookie i was made from row i, so the same index finds the member to fill.
    atoms.*(kAtomNames[i].member) = reply->atom;
  }
  return atoms;
}

}  // namespace mistvale
