/*
 * Asks the X server over a session kept between calls whether its screen saver or DPMS has blanked
 * the displays, and joins the two answers with a logical or. A session that breaks is dropped, and
 * the next call opens another.
 */
#include "platform/desktop/x11_display_blank_probe.h"

#include <xcb/dpms.h>
#include <xcb/screensaver.h>

#include <utility>

namespace mistvale {

X11DisplayBlankProbe::X11DisplayBlankProbe(std::string displayName)
    : displayName_(std::move(displayName)) {}

std::optional<bool> X11DisplayBlankProbe::isBlanked() {
  // An xcb connection in error never recovers, so it is replaced rather than retried.
  if (!session_ || session_->connection.hasError()) {
    session_.reset();
    auto opened = X11Session::open(displayName_);
    if (!opened) return std::nullopt;
    session_.emplace(std::move(*opened));
  }
  xcb_connection_t* c = session_->connection.get();
  // Both questions go out before either answer is awaited: one round trip.
  std::optional<xcb_screensaver_query_info_cookie_t> saverCookie;
  std::optional<xcb_dpms_info_cookie_t> dpmsCookie;
  if (session_->hasScreenSaverExtension) {
    saverCookie = xcb_screensaver_query_info(c, session_->connection.root());
  }
  if (session_->hasDpmsExtension) dpmsCookie = xcb_dpms_info(c);

  // Stays none when neither extension gives a reply, which keeps "unknown" apart from "not
  // blanked".
  std::optional<bool> blanked;
  if (saverCookie) {
    xcb_generic_error_t* error = nullptr;
    XcbReply<xcb_screensaver_query_info_reply_t> info(
        xcb_screensaver_query_info_reply(c, *saverCookie, &error));
    XcbReply<xcb_generic_error_t> ownedError(error);
    if (info) {
      blanked =
          info->state == XCB_SCREENSAVER_STATE_ON || info->state == XCB_SCREENSAVER_STATE_CYCLE;
    }
  }
  if (dpmsCookie) {
    xcb_generic_error_t* error = nullptr;
    XcbReply<xcb_dpms_info_reply_t> info(xcb_dpms_info_reply(c, *dpmsCookie, &error));
    XcbReply<xcb_generic_error_t> ownedError(error);
    if (info) {
      // The power level counts only while DPMS is enabled (state not 0).
      const bool monitorsOff = info->state != 0 && info->power_level != XCB_DPMS_DPMS_MODE_ON;
      // DPMS can turn the answer to true but never takes back a true from the screen saver.
      blanked = blanked.value_or(false) || monitorsOff;
    }
  }
  // A break also shows up as null replies, so whatever was gathered is discarded.
  if (session_->connection.hasError()) {
    session_.reset();
    return std::nullopt;
  }
  return blanked;
}

}  // namespace mistvale
