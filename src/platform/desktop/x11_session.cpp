/*
 * Connects to the X server and gathers what later requests depend on: the atoms and which
 * extensions can be used. Extension queries are sent ahead of the atom requests and read
 * afterwards, so their waits overlap. A missing extension only leaves its flag false, while a
 * failed connection, failed atoms or a broken connection fails the whole open.
 */
#include "platform/desktop/x11_session.h"

#include <xcb/dpms.h>
#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/screensaver.h>

namespace mistvale {

namespace {

bool extensionPresent(xcb_connection_t* connection, xcb_extension_t* extension) {
  // xcb caches this reply and owns it, so it must not be freed; it waits if the prefetched answer
  // is still on its way.
  const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection, extension);
  return data != nullptr && data->present != 0;
}

}  // namespace

Result<X11Session> X11Session::open(const std::string& displayName) {
  auto connection = XcbConnection::connect(displayName);
  if (!connection) return Unexpected{connection.error()};
  xcb_connection_t* c = connection->get();
  // Ask for every extension at once so that the answers arrive in one round trip.
  xcb_prefetch_extension_data(c, &xcb_res_id);
  xcb_prefetch_extension_data(c, &xcb_randr_id);
  xcb_prefetch_extension_data(c, &xcb_screensaver_id);
  xcb_prefetch_extension_data(c, &xcb_dpms_id);
  auto atoms = X11Atoms::intern(c);
  if (!atoms) return Unexpected{atoms.error()};

  X11Session session{.connection = std::move(*connection), .atoms = *atoms};
  session.hasResourceExtension = extensionPresent(c, &xcb_res_id);
  session.hasScreenSaverExtension = extensionPresent(c, &xcb_screensaver_id);
  session.hasDpmsExtension = extensionPresent(c, &xcb_dpms_id);
  if (extensionPresent(c, &xcb_randr_id)) {
    // A null reply leaves hasMonitors false; 1.4 is refused, while 1.5 and 2.0 pass.
    XcbReply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    session.hasMonitors = version && (version->major_version > 1 ||
                                      (version->major_version == 1 && version->minor_version >= 5));
  }
  // Without this check, a connection lost midway would pass for a server that lacks the
  // extensions.
  if (session.connection.hasError()) {
    return makeError("X11Session::open(): the connection broke while it was set up");
  }
  return session;
}

}  // namespace mistvale
