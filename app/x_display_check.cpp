/*
 * Opens the X connection with standard error diverted into a pipe and turns a failure into a
 * single message. The display name's form is checked first; after that, caught text takes
 * precedence over xcb's numeric error code.
 */
#include "app/x_display_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "core/base/file_descriptor.h"

namespace mistvale {
namespace {

// Runs `connect` with standard error going into a pipe; what was written there, one line.
template <typename Connect>
std::string withStandardErrorCaught(Connect&& connect) {
  int fds[2];
  // Nothing reads the pipe until connect() returns, so a full pipe must fail the write instead of
  // blocking it forever.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    connect();
    return {};
  }
  const FileDescriptor reader(fds[0]);
  FileDescriptor writer(fds[1]);
  // This duplicate is the way back to the real standard error. Without it the diversion is not
  // attempted, and connect() runs with its output uncaught.
  const FileDescriptor saved(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0));
  if (!saved.isOpen() || ::dup2(writer.get(), STDERR_FILENO) < 0) {
    connect();
    return {};
  }
  connect();
  (void)::dup2(saved.get(), STDERR_FILENO);
  // The pipe's end shows once its last writer is closed.
  ::close(writer.release());
  std::string caught;
  char buffer[512];
  for (;;) {
    const ssize_t count = ::read(reader.get(), buffer, sizeof buffer);
    // Zero is the end of the pipe; a negative count, including an empty pipe that still has a
    // writer, also ends the loop and keeps what was read.
    if (count <= 0) break;
    caught.append(buffer, static_cast<std::size_t>(count));
  }
  // One line: the reason's own line breaks become spaces, its end goes.
  for (char& c : caught) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  // For example, "denied\r\n" has become "denied" and two spaces, and ends as "denied".
  while (!caught.empty() && caught.back() == ' ')
    caught.pop_back();
  return caught;
}

}  // namespace

Result<XcbConnection> connectToXDisplay(const std::string& display) {
  if (display.empty()) return makeError("DISPLAY is not set; Mistvale runs in an X11 session");
  const std::string where = "cannot open the X display \"" + display + "\": ";
  char* host = nullptr;
  int number = 0;
  int screen = 0;
  if (xcb_parse_display(display.c_str(), &host, &number, &screen) == 0) {
    return makeError(where + "it is not a display name (such as \":0\")");
  }
  std::free(host);

  xcb_connection_t* raw = nullptr;
  int screenNumber = 0;
  const std::string refusal =
      withStandardErrorCaught([&] { raw = xcb_connect(display.c_str(), &screenNumber); });
  // The code is read before adopt() receives the pointer, so it does not depend on what adoption
  // does with it.
  const int error = xcb_connection_has_error(raw);
  auto connection = XcbConnection::adopt(raw, screenNumber, display);
  if (connection) return connection;
  if (!refusal.empty())
    return makeError(where + "the X server refused the connection (" + refusal + ")");
  switch (error) {
    case 0: return makeError(where + "the X server has no screen " + std::to_string(screen));
    case XCB_CONN_ERROR: return makeError(where + "no X server accepts connections there");
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return makeError(where + "out of memory");
    default:
      return makeError(where + "the connection failed (xcb error " + std::to_string(error) + ")");
  }
}

}  // namespace mistvale
