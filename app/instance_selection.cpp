/*
 * Claims an X selection for this launch, or reaches the instance that already holds it.
 * claimDisplayInstance() drives the flow: it repeats tryClaim() until this process owns the
 * selection, the connection proves broken, the running instance answers, or the deadline passes.
 * Only after the claim is settled does it open the socket, and publish() then puts the path on the
 * owner window, where tryClaim() in a later launch reads it. All X requests share one connection
 * and one window, and that window must exist before a claim or a publication.
 */
#include "app/instance_selection.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/base/log.h"

namespace mistvale {
namespace {

// How often a launch that finds the selection owned looks for the owner's socket again.
constexpr auto kRetryInterval = std::chrono::milliseconds(50);
constexpr char kWindowName[] = "Mistvale instance";

}  // namespace

InstanceSelection::InstanceSelection(XcbConnection connection) : x_(std::move(connection)) {
  xcb_connection_t* c = x_.get();
  selection_ = atom(kSelectionName);
  socketProperty_ = atom(kSocketProperty);
  utf8String_ = atom("UTF8_STRING");
  window_ = xcb_generate_id(c);
  // XCB reads the values in ascending order of their mask bits, so override-redirect (1) comes
  // before the event mask. Without the property-change events serverTime() would wait forever.
  const std::uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, x_.root(), -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                    XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  // The size leaves out the terminating null: 17 bytes of an 18-byte array. serverTime() appends
  // to this property, so its type and format must match the ones set here.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      sizeof kWindowName - 1, kWindowName);
  xcb_flush(c);
}

InstanceSelection::~InstanceSelection() {
  if (!x_.hasError()) {
    xcb_destroy_window(x_.get(), window_);
    xcb_flush(x_.get());
  }
}

xcb_atom_t InstanceSelection::atom(const char* name) const {
  XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      x_.get(), xcb_intern_atom(x_.get(), 0, static_cast<std::uint16_t>(std::strlen(name)), name),
      nullptr));
  // XCB_ATOM_NONE stands for a failed request; tryClaim() refuses to go on without a selection
  // atom.
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

xcb_timestamp_t InstanceSelection::serverTime() {
  xcb_connection_t* c = x_.get();
  // Appending nothing changes nothing but still reports the change, with the server's time.
  xcb_change_property(c, XCB_PROP_MODE_APPEND, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                      nullptr);
  xcb_flush(c);
  while (XcbReply<xcb_generic_event_t> event{xcb_wait_for_event(c)}) {
    // The mask drops the top bit, which marks events sent by another client. Events that do not
    // match are discarded, since nothing else reads this connection's queue.
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) continue;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
    if (notify->window == window_ && notify->atom == XCB_ATOM_WM_NAME) return notify->time;
  }
  // Reached when the wait returns null, which means that the connection broke.
  return XCB_CURRENT_TIME;
}

// Keeps two cases apart: no value means that the request failed, XCB_WINDOW_NONE that nobody owns
// the selection.
std::optional<xcb_window_t> InstanceSelection::owner() const {
  XcbReply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
      x_.get(), xcb_get_selection_owner(x_.get(), selection_), nullptr));
  if (!reply) return std::nullopt;
  return reply->owner;
}

InstanceSelection::Attempt InstanceSelection::tryClaim() {
  using Outcome = Attempt::Outcome;
  xcb_connection_t* c = x_.get();
  if (x_.hasError() || selection_ == XCB_ATOM_NONE) return {Outcome::unavailable, {}};
  const xcb_timestamp_t time = serverTime();
  xcb_grab_server(c);
  const auto found = owner();
  // An empty optional compares unequal to XCB_WINDOW_NONE, so a failed look takes nothing. No
  // return may come before the ungrab, or other clients would stay blocked.
  if (found == XCB_WINDOW_NONE) xcb_set_selection_owner(c, window_, selection_, time);
  xcb_ungrab_server(c);
  xcb_flush(c);
  if (!found) return {Outcome::unavailable, {}};
  if (*found == XCB_WINDOW_NONE) {
    // Read back: the server ignores a take whose time lies before the selection's last change.
    const auto now = owner();
    if (!now) return {Outcome::unavailable, {}};
    // A take that was ignored or lost counts as not ready, so the next attempt tries with a newly
    // read time.
    return {*now == window_ ? Outcome::owned : Outcome::notReady, {}};
  }
  // The length counts 32-bit units: 1024 of them read at most 4096 bytes of path. A missing
  // property has type XCB_ATOM_NONE, unlike one published empty, which still yields `running`.
  XcbReply<xcb_get_property_reply_t> published(xcb_get_property_reply(
      c, xcb_get_property(c, 0, *found, socketProperty_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
      nullptr));
  // No reply: the owner's window went (its process just ended).
  if (!published || published->type == XCB_ATOM_NONE) return {Outcome::notReady, {}};
  const auto* text = static_cast<const char*>(xcb_get_property_value(published.get()));
  return {
      Outcome::running,
      std::string(text, static_cast<std::size_t>(xcb_get_property_value_length(published.get())))};
}

void InstanceSelection::publish(const std::string& socketPath) {
  xcb_connection_t* c = x_.get();
  // Checked, so that the server has stored the path when this returns: a launch that asks right
  // after finds it, whatever order the server serves its clients in.
  std::free(xcb_request_check(
      c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window_, socketProperty_,
                                     utf8String_, 8, static_cast<std::uint32_t>(socketPath.size()),
                                     socketPath.data())));
}

DisplayInstance claimDisplayInstance(XcbConnection connection,
                                     const std::optional<QString>& socketPath, int answerGuardMs) {
  using Outcome = InstanceSelection::Attempt::Outcome;
  using Role = SingleInstance::Role;
  DisplayInstance result;
  result.selection = std::make_unique<InstanceSelection>(std::move(connection));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerGuardMs);
  std::string lastAsked;
  for (;;) {
    const auto attempt = result.selection->tryClaim();
    switch (attempt.outcome) {
      case Outcome::owned:
      case Outcome::unavailable:
        if (attempt.outcome == Outcome::unavailable) {
          logWarning(
              "claimDisplayInstance(): the X connection broke before the instance's selection "
              "was taken; only the socket keeps this display to one instance");
          result.selection.reset();
        }
        // Without a path the role is `unavailable` even when the selection is held; main() carries
        // on with the launch in that case too.
        if (!socketPath) {
          result.role = Role::unavailable;
        } else {
          result.instance = std::make_unique<SingleInstance>(*socketPath, answerGuardMs);
          result.role = result.instance->claim();
        }
        if (result.selection) {
          const bool listening = result.instance && result.instance->listening();
          // An empty path is published as well, so that a later launch stops at once instead of
          // retrying until its deadline. Listening implies an instance, which was made only from a
          // present path, so the dereference holds.
          result.selection->publish(listening ? socketPath->toStdString() : std::string());
        }
        return result;
      case Outcome::running: {
        if (attempt.socketPath.empty()) {
          logError(
              "claimDisplayInstance(): Mistvale is already running on this display, but it has "
              "no socket to take requests on; not starting a second instance");
          result.role = Role::unanswered;
          return result;
        }
        const auto answer = SingleInstance::askToOpenPopover(attempt.socketPath);
        if (answer == SingleInstance::Answer::delivered) {
          result.role = Role::secondary;
          return result;
        }
        if (answer == SingleInstance::Answer::otherUser) {
          logError("claimDisplayInstance(): " + attempt.socketPath +
                   ": the instance running on this display is another user's; not starting a "
                   "second instance");
          result.role = Role::unanswered;
          return result;
        }
        // Any other answer is retried, with the selection looked up afresh: if the owner has gone
        // by then, this launch can take its place. The path kept here only words the final
        // message.
        lastAsked = attempt.socketPath;
        break;
      }
      case Outcome::notReady: break;
    }
    // Checked after the attempt, so even a guard of 0 ms allows one try.
    if (std::chrono::steady_clock::now() >= deadline) {
      logError("claimDisplayInstance(): Mistvale is already running on this display, but it " +
               (lastAsked.empty() ? std::string("published no socket")
                                  : "does not answer on " + lastAsked) +
               "; not starting a second instance");
      result.role = Role::unanswered;
      return result;
    }
    std::this_thread::sleep_for(kRetryInterval);
  }
}

}  // namespace mistvale
