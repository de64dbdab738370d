#include "platform/wallpaper/x11_root_pixmap_wallpaper_workspace.h"

#include <cairo.h>
#include <sys/socket.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>
#include <utility>

#include "core/base/log.h"
#include "core/image/cairo_surface.h"
#include "core/wallpaper/saved_screen_wallpaper.h"
#include "core/wallpaper/wallpaper_originals.h"
#include "core/wallpaper/wallpaper_png_writer.h"
#include "platform/desktop/display_numbers.h"
#include "platform/desktop/x11_desktop_reader.h"
#include "platform/desktop/x11_session.h"
#include "platform/wallpaper/wallpaper_picture_file.h"
#include "platform/wallpaper/x11_named_monitors.h"

namespace mistvale {
namespace {

struct Monitor {
  std::uint32_t displayID = 0;
  PixelRect rect;
};

struct CairoFree {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using CairoContext = std::unique_ptr<cairo_t, CairoFree>;

std::string hexText(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

const xcb_screen_t* screenOf(const XcbConnection& connection) {
  auto it = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  for (int index = 0; it.rem > 0; xcb_screen_next(&it), ++index) {
    if (index == connection.screenNumber()) return it.data;
  }
  return nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* c, std::string_view name) {
  XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The root properties this workspace reads and writes.
struct RootAtoms {
  xcb_atom_t rootPixmap = XCB_ATOM_NONE;      // _XROOTPMAP_ID, read by compositors and terminals
  xcb_atom_t esetrootPixmap = XCB_ATOM_NONE;  // ESETROOT_PMAP_ID, the setters' own record
  xcb_atom_t ownPixmap = XCB_ATOM_NONE;       // _MISTVALE_ROOTPMAP_ID, the pixmap we made
  xcb_atom_t ownFiles = XCB_ATOM_NONE;        // _MISTVALE_ROOTPMAP_FILES, what it shows
  xcb_atom_t utf8String = XCB_ATOM_NONE;      // UTF8_STRING, the type of that mark's text

  static RootAtoms intern(xcb_connection_t* c) {
    return {internAtom(c, "_XROOTPMAP_ID"), internAtom(c, "ESETROOT_PMAP_ID"),
            internAtom(c, "_MISTVALE_ROOTPMAP_ID"), internAtom(c, "_MISTVALE_ROOTPMAP_FILES"),
            internAtom(c, "UTF8_STRING")};
  }
};

// The mark we leave on the root with each pixmap we set: which file each display shows in it,
// and what the pixmap looks like (its size and a checksum of sampled rows). It is ours only while
// _XROOTPMAP_ID names its pixmap and that pixmap still looks so: a pixmap id is no proof, since a
// setter that frees our pixmap (by killing the client that kept it) may get the same id for its
// own. Then what a display shows is known without reading pixels, and a winter picture is never
// taken for the user's.
struct ShownFiles {
  xcb_pixmap_t pixmap = XCB_PIXMAP_NONE;
  std::map<std::uint32_t, std::filesystem::path> files;
  // Absent in a mark of an earlier version.
  std::optional<std::uint64_t> look;
};

// FNV-1a over the colour bytes of Z-format pixels of 32 bits (the fourth byte is padding).
void hashPixels(std::uint64_t& hash, const std::uint8_t* pixels, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    for (int byte = 0; byte < 3; ++byte) {
      hash ^= pixels[i * 4 + static_cast<std::size_t>(byte)];
      hash *= 0x100000001b3ull;
    }
  }
}
constexpr std::uint64_t kHashSeed = 0xcbf29ce484222325ull;

std::optional<ShownFiles> readShownFiles(xcb_connection_t* c, xcb_window_t root,
                                         const RootAtoms& atoms) {
  if (atoms.ownFiles == XCB_ATOM_NONE) return std::nullopt;
  XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, atoms.ownFiles, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
      nullptr));
  // The mark is UTF-8 text; an earlier version wrote the same text typed as STRING.
  const bool isText =
      reply && (reply->type == XCB_ATOM_STRING ||
                (atoms.utf8String != XCB_ATOM_NONE && reply->type == atoms.utf8String));
  if (!isText || reply->format != 8) return std::nullopt;
  const auto* text = static_cast<const char*>(xcb_get_property_value(reply.get()));
  const auto parsed = nlohmann::json::parse(text, text + xcb_get_property_value_length(reply.get()),
                                            nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  const auto pixmap = parsed.find("pixmap");
  const auto files = parsed.find("files");
  if (pixmap == parsed.end() || !pixmap->is_number_unsigned() || files == parsed.end() ||
      !files->is_object()) {
    return std::nullopt;
  }
  ShownFiles shown{pixmap->get<xcb_pixmap_t>(), {}, std::nullopt};
  if (const auto look = parsed.find("look"); look != parsed.end()) {
    if (!look->is_number_unsigned()) return std::nullopt;
    shown.look = look->get<std::uint64_t>();
  }
  // A file name that is not UTF-8 has its bytes beside it (see writeShownFiles()).
  static const nlohmann::json kNone;
  const auto fileBytes = parsed.find("fileBytes");
  if (fileBytes != parsed.end() && !fileBytes->is_object()) return std::nullopt;
  for (const auto& [key, file] : files->items()) {
    std::uint32_t displayID = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), displayID);
    if (error != std::errc() || end != key.data() + key.size()) return std::nullopt;
    const nlohmann::json* bytes = &kNone;
    if (fileBytes != parsed.end()) {
      if (const auto found = fileBytes->find(key); found != fileBytes->end()) bytes = &*found;
    }
    auto path = takeByteString(file, *bytes);
    if (!path) return std::nullopt;
    shown.files[displayID] = std::move(*path);
  }
  return shown;
}

void writeShownFiles(xcb_connection_t* c, xcb_window_t root, const RootAtoms& atoms,
                     const ShownFiles& shown) {
  // A path is bytes: one that is not UTF-8 (a Latin-1 home folder, say) is kept losslessly, its
  // bytes in "fileBytes", so that the text stays UTF-8 and the path reads back as it was.
  nlohmann::json files = nlohmann::json::object();
  nlohmann::json fileBytes = nlohmann::json::object();
  for (const auto& [displayID, file] : shown.files) {
    auto put = putByteString(file.native());
    files[std::to_string(displayID)] = std::move(put.text);
    if (!put.bytes.is_null()) fileBytes[std::to_string(displayID)] = std::move(put.bytes);
  }
  nlohmann::json mark{{"pixmap", shown.pixmap}, {"files", files}};
  if (!fileBytes.empty()) mark["fileBytes"] = std::move(fileBytes);
  if (shown.look) mark["look"] = *shown.look;
  const std::string text = mark.dump();
  // Its text is JSON, which is UTF-8.
  const xcb_atom_t type =
      atoms.utf8String != XCB_ATOM_NONE ? atoms.utf8String : xcb_atom_t{XCB_ATOM_STRING};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atoms.ownFiles, type, 8,
                      static_cast<std::uint32_t>(text.size()), text.data());
}

std::optional<xcb_pixmap_t> pixmapProperty(xcb_connection_t* c, xcb_window_t root,
                                           xcb_atom_t property) {
  if (property == XCB_ATOM_NONE) return std::nullopt;
  XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, property, XCB_ATOM_PIXMAP, 0, 1), nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4) {
    return std::nullopt;
  }
  xcb_pixmap_t pixmap = XCB_PIXMAP_NONE;
  std::memcpy(&pixmap, xcb_get_property_value(reply.get()), sizeof pixmap);
  if (pixmap == XCB_PIXMAP_NONE) return std::nullopt;
  return pixmap;
}

struct PixmapGeometry {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t depth = 0;
};

// The size of a drawable; none when it no longer exists (its owner freed it).
std::optional<PixmapGeometry> geometryOf(xcb_connection_t* c, xcb_drawable_t drawable) {
  XcbReply<xcb_get_geometry_reply_t> reply(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, drawable), nullptr));
  if (!reply) return std::nullopt;
  return PixmapGeometry{reply->width, reply->height, reply->depth};
}

// The root's current background pixmap, when it names one that still exists.
std::optional<xcb_pixmap_t> currentRootPixmap(xcb_connection_t* c, xcb_window_t root,
                                              const RootAtoms& atoms) {
  const auto pixmap = pixmapProperty(c, root, atoms.rootPixmap);
  if (!pixmap || !geometryOf(c, *pixmap)) return std::nullopt;
  return pixmap;
}

// What a pixmap looks like, in one number: its size and depth and a checksum of sixteen rows
// spread over its height. Absent when it cannot be read.
std::optional<std::uint64_t> pixmapLook(xcb_connection_t* c, xcb_pixmap_t pixmap) {
  const auto geometry = geometryOf(c, pixmap);
  if (!geometry || geometry->width == 0 || geometry->height == 0 || geometry->depth < 24) {
    return std::nullopt;
  }
  if (xcb_get_setup(c)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return std::nullopt;
  std::uint64_t hash = kHashSeed;
  for (const std::uint32_t value : {std::uint32_t{geometry->width}, std::uint32_t{geometry->height},
                                    std::uint32_t{geometry->depth}}) {
    hash = (hash ^ value) * 0x100000001b3ull;
  }
  constexpr int kRows = 16;
  std::vector<xcb_get_image_cookie_t> cookies;
  for (int row = 0; row < kRows; ++row) {
    const int y = (2 * row + 1) * geometry->height / (2 * kRows);
    cookies.push_back(xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0,
                                    static_cast<std::int16_t>(y), geometry->width, 1, ~0u));
  }
  bool complete = true;
  for (const auto cookie : cookies) {
    XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(c, cookie, nullptr));
    if (!reply || xcb_get_image_data_length(reply.get()) < geometry->width * 4) {
      complete = false;
      continue;
    }
    hashPixels(hash, xcb_get_image_data(reply.get()), geometry->width);
  }
  if (!complete) return std::nullopt;
  return hash;
}

// Our mark, when the root's current pixmap is the one it describes.
std::optional<ShownFiles> verifiedMark(xcb_connection_t* c, xcb_window_t root,
                                       const RootAtoms& atoms, xcb_pixmap_t pixmap) {
  if (pixmapProperty(c, root, atoms.ownPixmap) != pixmap) return std::nullopt;
  auto shown = readShownFiles(c, root, atoms);
  if (!shown || shown->pixmap != pixmap) return std::nullopt;
  if (shown->look && pixmapLook(c, pixmap) != shown->look) {
    logInfo("X11RootPixmapWallpaperWorkspace: the root's pixmap " + hexText(pixmap) +
            " has our pixmap's id but not its pictures: another client set it");
    return std::nullopt;
  }
  return shown;
}

std::vector<Monitor> readMonitors(const X11Session& session) {
  std::vector<Monitor> monitors;
  for (const auto& monitor : readX11NamedMonitors(session)) {
    monitors.push_back({monitor.displayID, monitor.rect});
  }
  return monitors;
}

std::optional<Monitor> findMonitor(const std::vector<Monitor>& monitors, std::uint32_t id) {
  for (const auto& monitor : monitors) {
    if (monitor.displayID == id) return monitor;
  }
  return std::nullopt;
}

std::int64_t overlapArea(const PixelRect& a, const PixelRect& b) {
  const auto width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const auto height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return width > 0 && height > 0 ? width * height : 0;
}

// A shown desktop window that covers most of the monitor: the root is hidden under it.
std::optional<xcb_window_t> desktopWindowOver(const X11Session& session, const PixelRect& rect) {
  auto desktop = readX11Desktop(session);
  if (!desktop) return std::nullopt;
  for (const auto& window : desktop->windows) {
    if (!window.viewable) continue;
    const bool isDesktop = std::find(window.types.begin(), window.types.end(),
                                     session.atoms.netWmWindowTypeDesktop) != window.types.end();
    if (!isDesktop) continue;
    // Nine tenths: a desktop window that leaves only a margin still hides the picture.
    if (overlapArea(window.clientArea, rect) * 10 >= rect.width * rect.height * 9) {
      return window.window;
    }
  }
  return std::nullopt;
}

// The pixels of `rect` of a 24- or 32-bit drawable as an opaque picture.
std::optional<CairoSurface> readPixels(xcb_connection_t* c, xcb_drawable_t drawable,
                                       const PixelRect& rect) {
  if (xcb_get_setup(c)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return std::nullopt;
  const auto width = static_cast<int>(rect.width);
  const auto height = static_cast<int>(rect.height);
  auto image = CairoSurface::createImage(width, height);
  if (!image) return std::nullopt;
  cairo_surface_t* surface = image->cairoSurface();
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Strips of rows keep every reply well under the server's limits.
  const int rowsPerStrip = std::max(1, (4 << 20) / std::max(1, width * 4));
  for (int top = 0; top < height; top += rowsPerStrip) {
    const int rows = std::min(rowsPerStrip, height - top);
    XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(rect.x),
                      static_cast<std::int16_t>(rect.y + top), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(rows), ~0u),
        nullptr));
    if (!reply || reply->depth < 24) return std::nullopt;
    const int length = xcb_get_image_data_length(reply.get());
    if (length < width * rows * 4) return std::nullopt;
    const std::uint8_t* source = xcb_get_image_data(reply.get());
    for (int row = 0; row < rows; ++row) {
      unsigned char* target = data + static_cast<std::ptrdiff_t>(top + row) * stride;
      std::memcpy(target, source + static_cast<std::ptrdiff_t>(row) * width * 4,
                  static_cast<std::size_t>(width) * 4);
      for (int x = 0; x < width; ++x)
        target[x * 4 + 3] = 0xff;
    }
  }
  cairo_surface_mark_dirty(surface);
  return std::move(*image);
}

// The picture drawn into a screen-sized canvas as the options ask: 3 scales proportionally
// (filling the screen when clipping is allowed, fitting inside it otherwise), 0 only shrinks,
// 1 stretches to the screen, 2 leaves the size. The picture sits centred on black, at whole
// pixel offsets so that an unscaled picture lands pixel for pixel.
std::optional<CairoSurface> composeForScreen(cairo_surface_t* picture, int width, int height,
                                             const WallpaperPictureOptions& options) {
  auto canvas = CairoSurface::createImage(width, height);
  if (!canvas) return std::nullopt;
  const double pictureWidth = cairo_image_surface_get_width(picture);
  const double pictureHeight = cairo_image_surface_get_height(picture);
  const double fitX = width / pictureWidth;
  const double fitY = height / pictureHeight;
  double scaleX = 1;
  double scaleY = 1;
  switch (options.imageScaling.value_or(WallpaperPictureOptions::kScaleProportionallyUpOrDown)) {
    case 0: scaleX = scaleY = std::min(1.0, std::min(fitX, fitY)); break;
    case 1: scaleX = fitX, scaleY = fitY; break;
    case 2: break;
    default:
      scaleX = scaleY =
          options.allowClipping.value_or(false) ? std::max(fitX, fitY) : std::min(fitX, fitY);
      break;
  }
  CairoContext context(cairo_create(canvas->cairoSurface()));
  cairo_set_source_rgb(context.get(), 0, 0, 0);
  cairo_paint(context.get());
  cairo_translate(context.get(), std::round((width - pictureWidth * scaleX) / 2),
                  std::round((height - pictureHeight * scaleY) / 2));
  cairo_scale(context.get(), scaleX, scaleY);
  cairo_set_source_surface(context.get(), picture, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(context.get()), CAIRO_FILTER_GOOD);
  cairo_paint(context.get());
  if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  cairo_surface_flush(canvas->cairoSurface());
  return std::move(*canvas);
}

// Uploads an opaque canvas into `pixmap` at (x, y), in strips that fit the request limit.
void putPixels(xcb_connection_t* c, xcb_pixmap_t pixmap, xcb_gcontext_t gc, std::uint8_t depth,
               const CairoSurface& image, std::int64_t x, std::int64_t y) {
  const auto bytes = image.pixels();
  const int width = image.width();
  const std::uint32_t maximumBytes = xcb_get_maximum_request_length(c) * 4u;
  const int rowsPerStrip =
      std::max(1, static_cast<int>((std::min<std::uint32_t>(maximumBytes, 4u << 20) - 64) /
                                   (static_cast<std::uint32_t>(width) * 4)));
  std::vector<std::uint8_t> strip;
  for (int top = 0; top < image.height(); top += rowsPerStrip) {
    const int rows = std::min(rowsPerStrip, image.height() - top);
    strip.resize(static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
      std::memcpy(strip.data() + static_cast<std::size_t>(row) * width * 4,
                  bytes.data() + static_cast<std::size_t>(top + row) * image.stride(),
                  static_cast<std::size_t>(width) * 4);
    }
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(width),
                  static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(x),
                  static_cast<std::int16_t>(y + top), 0, depth,
                  static_cast<std::uint32_t>(strip.size()), strip.data());
  }
}

// Whether the picture file shows exactly `pixels`.
bool sameImage(const std::filesystem::path& file, const CairoSurface& pixels) {
  const auto kept = readWallpaperPicture(file);
  if (!kept || kept->width() != pixels.width() || kept->height() != pixels.height()) return false;
  const auto rowBytes = static_cast<std::size_t>(pixels.width()) * 4;
  for (int row = 0; row < pixels.height(); ++row) {
    if (std::memcmp(kept->pixels().data() + static_cast<std::ptrdiff_t>(row) * kept->stride(),
                    pixels.pixels().data() + static_cast<std::ptrdiff_t>(row) * pixels.stride(),
                    rowBytes) != 0) {
      return false;
    }
  }
  return true;
}

WinterWallpaperError failure(std::string message) {
  return WinterWallpaperError::desktop("X11RootPixmapWallpaperWorkspace: " + std::move(message));
}

}  // namespace

// Counts the changes of the root's _XROOTPMAP_ID on a connection of its own, on a thread that
// waits for the server's events, so that a change made by another client while we run is known
// even when the new pixmap has our old one's id and looks alike.
//
// Which changes are ours is told by order: after setting, the workspace sends itself a token
// through the server, and every change counted before the token came back is taken as ours.
class RootPixmapWatch {
public:
  static std::unique_ptr<RootPixmapWatch> start(const std::string& displayName) {
    auto connected = XcbConnection::connect(displayName);
    if (!connected) return nullptr;
    auto watch = std::unique_ptr<RootPixmapWatch>(new RootPixmapWatch(std::move(*connected)));
    if (!watch->ready()) return nullptr;
    watch->thread_ = std::thread([raw = watch.get()] { raw->run(); });
    return watch;
  }

  ~RootPixmapWatch() {
    // Shutting the socket ends the wait for events; the connection is closed after the join.
    ::shutdown(xcb_get_file_descriptor(connection_.get()), SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
  }
  RootPixmapWatch(const RootPixmapWatch&) = delete;
  RootPixmapWatch& operator=(const RootPixmapWatch&) = delete;

  // Whether another client changed the root's pixmap since our last change; absent when the
  // watch cannot tell (its connection broke, the server did not answer in time).
  std::optional<bool> replacedSinceOwn() {
    const auto changes = changesSoFar();
    if (!changes) return std::nullopt;
    return *changes > ownChanges_;
  }
  // Every change up to now was ours (or is known to the caller).
  void acknowledge() {
    if (const auto changes = changesSoFar()) ownChanges_ = *changes;
  }
  // Called on the watch's thread after each change.
  void setObserver(std::function<void()> changed) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(changed);
  }

private:
  explicit RootPixmapWatch(XcbConnection connection) : connection_(std::move(connection)) {
    xcb_connection_t* c = connection_.get();
    rootPixmap_ = internAtom(c, "_XROOTPMAP_ID");
    token_ = internAtom(c, "_MISTVALE_ROOTPMAP_WATCH");
    window_ = xcb_generate_id(c);
    xcb_create_window(c, 0, window_, connection_.root(), -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, connection_.root(), XCB_CW_EVENT_MASK, &mask);
    XcbReply<xcb_get_input_focus_reply_t> synced(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    ready_ = synced && !connection_.hasError() && rootPixmap_ != XCB_ATOM_NONE &&
             token_ != XCB_ATOM_NONE;
  }
  [[nodiscard]] bool ready() const { return ready_; }

  void run() {
    xcb_connection_t* c = connection_.get();
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
      const std::uint8_t type = event->response_type & 0x7f;
      if (type == XCB_PROPERTY_NOTIFY) {
        const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (notify->window == connection_.root() && notify->atom == rootPixmap_) {
          std::function<void()> observer;
          {
            std::lock_guard lock(mutex_);
            ++changes_;
            observer = observer_;
          }
          if (observer) observer();
        }
      } else if (type == XCB_CLIENT_MESSAGE) {
        const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (message->type == token_) {
          std::lock_guard lock(mutex_);
          answeredToken_ = message->data.data32[0];
          changesAtToken_ = changes_;
          answered_.notify_all();
        }
      }
      std::free(event);
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    answered_.notify_all();
  }

  // The changes counted up to now: a token sent through the server comes back after every
  // event the server made before it.
  std::optional<std::uint64_t> changesSoFar() {
    xcb_connection_t* c = connection_.get();
    const std::uint32_t token = ++sentToken_;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window_;
    message.type = token_;
    message.data.data32[0] = token;
    xcb_send_event(c, 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    std::unique_lock lock(mutex_);
    const bool answered = answered_.wait_for(lock, std::chrono::seconds(2),
                                             [&] { return ended_ || answeredToken_ == token; });
    if (!answered || ended_) return std::nullopt;
    return changesAtToken_;
  }

  XcbConnection connection_;
  xcb_atom_t rootPixmap_ = XCB_ATOM_NONE;
  xcb_atom_t token_ = XCB_ATOM_NONE;
  xcb_window_t window_ = XCB_WINDOW_NONE;
  bool ready_ = false;
  std::thread thread_;
  // Only on the workspace's thread.
  std::uint32_t sentToken_ = 0;
  std::uint64_t ownChanges_ = 0;
  // Written by the watch's thread.
  std::mutex mutex_;
  std::condition_variable answered_;
  std::uint64_t changes_ = 0;
  std::uint32_t answeredToken_ = 0;
  std::uint64_t changesAtToken_ = 0;
  bool ended_ = false;
  std::function<void()> observer_;
};

X11RootPixmapWallpaperWorkspace::X11RootPixmapWallpaperWorkspace(
    std::string displayName, std::filesystem::path originalsDirectory)
    : displayName_(std::move(displayName)),
      originalsDirectory_(std::move(originalsDirectory)),
      watch_(RootPixmapWatch::start(displayName_)) {}

X11RootPixmapWallpaperWorkspace::~X11RootPixmapWallpaperWorkspace() = default;

void X11RootPixmapWallpaperWorkspace::setShownChangeObserver(std::function<void()> changed) {
  if (watch_) watch_->setObserver(std::move(changed));
}

namespace {

// Drops our mark when another client changed the root's pixmap since our last change.
void dropMarkIfReplaced(RootPixmapWatch* watch, xcb_connection_t* c, xcb_window_t root,
                        const RootAtoms& atoms) {
  if (watch == nullptr || watch->replacedSinceOwn() != true) return;
  // Another client set the root's picture since ours: whatever our mark says, it no longer
  // describes what the root shows, even if the new pixmap got our old pixmap's id.
  logInfo(
      "X11RootPixmapWallpaperWorkspace: another client set the root window's picture; our "
      "mark is dropped");
  for (const xcb_atom_t property : {atoms.ownPixmap, atoms.ownFiles}) {
    if (property != XCB_ATOM_NONE) xcb_delete_property(c, root, property);
  }
  XcbReply<xcb_get_input_focus_reply_t> synced(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  watch->acknowledge();
}

}  // namespace

std::vector<WallpaperScreenInfo> X11RootPixmapWallpaperWorkspace::connectedScreens() {
  auto session = X11Session::open(displayName_);
  if (!session) return {};
  std::vector<WallpaperScreenInfo> screens;
  for (const auto& monitor : readMonitors(*session))
    screens.push_back({monitor.displayID});
  return screens;
}

std::string X11RootPixmapWallpaperWorkspace::backupScope() const {
  return x11DisplayScope(displayName_);
}

std::optional<std::filesystem::path> X11RootPixmapWallpaperWorkspace::desktopImageURL(
    std::uint32_t displayID) {
  return shownPicture(displayID, true);
}

std::optional<std::filesystem::path> X11RootPixmapWallpaperWorkspace::shownImageFile(
    std::uint32_t displayID) {
  return shownPicture(displayID, false);
}

std::optional<std::filesystem::path> X11RootPixmapWallpaperWorkspace::shownPicture(
    std::uint32_t displayID, bool snapshotIfUnknown) {
  auto session = X11Session::open(displayName_);
  if (!session) return std::nullopt;
  const auto monitor = findMonitor(readMonitors(*session), displayID);
  if (!monitor) return std::nullopt;
  xcb_connection_t* c = session->connection.get();
  const xcb_window_t root = session->connection.root();
  const RootAtoms atoms = RootAtoms::intern(c);
  dropMarkIfReplaced(watch_.get(), c, root, atoms);
  const auto pixmap = currentRootPixmap(c, root, atoms);
  // Without a pixmap the root shows the server's own background, a state recorded without a
  // file (see showsNoPicture() and desktopImageOptions()).
  if (!pixmap) return std::nullopt;
  // On our own pixmap the display shows the file our mark names: a winter picture, or a
  // picture of the user's that a restore set back.
  if (pixmapProperty(c, root, atoms.ownPixmap) == pixmap) {
    if (!readShownFiles(c, root, atoms)) {
      logWarning(
          "X11RootPixmapWallpaperWorkspace: the root shows a pixmap of ours whose pictures "
          "are not known (an earlier version set it); display " +
          std::to_string(displayID) + " is not recorded");
      return std::nullopt;
    }
    if (const auto shown = verifiedMark(c, root, atoms, *pixmap)) {
      if (const auto file = shown->files.find(displayID); file != shown->files.end()) {
        // A snapshot of the user's picture stands for it while it is there; once it is gone
        // (its folder removed) the picture is kept anew from the screen. Any other file is
        // named as it is: a winter picture stays ours even when its file was removed.
        std::error_code error;
        const bool snapshot = file->second.parent_path() == originalsDirectory_;
        if (!snapshot || std::filesystem::is_regular_file(file->second, error)) {
          return file->second;
        }
      }
    }
    // Otherwise the display's part was copied from the background before ours (or the mark
    // does not describe the pixmap any more): it is kept as a snapshot.
  }
  if (!snapshotIfUnknown) return std::nullopt;
  auto pixels = readPixels(c, *pixmap, monitor->rect);
  if (!pixels) {
    logWarning("X11RootPixmapWallpaperWorkspace: the root pixmap of display " +
               std::to_string(displayID) + " could not be read");
    return std::nullopt;
  }
  return keepSnapshot(displayID, *pixels);
}

std::optional<std::filesystem::path> X11RootPixmapWallpaperWorkspace::keepSnapshot(
    std::uint32_t displayID, const CairoSurface& pixels) const {
  if (auto made = ensurePrivateFolder(originalsDirectory_); !made) {
    logWarning("X11RootPixmapWallpaperWorkspace: no folder for the picture of display " +
               std::to_string(displayID) + ": " + made.error().message);
    return std::nullopt;
  }
  // A snapshot is named after what it shows: the same picture kept again is the file already
  // there (checked pixel for pixel), so re-recording a display that shows its recorded picture
  // writes nothing. Any other file under a name is never written over.
  std::uint64_t hash = kHashSeed;
  for (int row = 0; row < pixels.height(); ++row) {
    hashPixels(hash, pixels.pixels().data() + static_cast<std::ptrdiff_t>(row) * pixels.stride(),
               static_cast<std::size_t>(pixels.width()));
  }
  char digest[24];
  std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(hash));
  const std::string stem = std::string(kSnapshotPrefix) + std::to_string(displayID) + "-" + digest;
  std::optional<std::filesystem::path> target;
  for (unsigned number = 0; !target; ++number) {
    auto candidate = originalsDirectory_ /
                     (stem + (number == 0 ? std::string() : "-" + std::to_string(number)) + ".png");
    std::error_code error;
    const auto status = std::filesystem::symlink_status(candidate, error);
    if (error && error != std::errc::no_such_file_or_directory) {
      logWarning("X11RootPixmapWallpaperWorkspace: " + candidate.string() + ": " + error.message());
      return std::nullopt;
    }
    if (!std::filesystem::exists(status)) {
      target = std::move(candidate);
    } else if (std::filesystem::is_regular_file(status) && sameImage(candidate, pixels)) {
      return candidate;
    }
  }
  if (auto written = writeWallpaperPng(pixels, *target, kPrivateFileMode); !written) {
    logWarning("X11RootPixmapWallpaperWorkspace: keeping the picture of display " +
               std::to_string(displayID) + " failed: " + written.error().description());
    return std::nullopt;
  }
  return target;
}

bool X11RootPixmapWallpaperWorkspace::showsNoPicture(std::uint32_t displayID) {
  auto session = X11Session::open(displayName_);
  if (!session || !findMonitor(readMonitors(*session), displayID)) return false;
  xcb_connection_t* c = session->connection.get();
  return !currentRootPixmap(c, session->connection.root(), RootAtoms::intern(c)).has_value();
}

WallpaperPictureOptions X11RootPixmapWallpaperWorkspace::desktopImageOptions(
    std::uint32_t displayID) {
  // A snapshot has the monitor's own size: set back unscaled, it lands pixel for pixel.
  WallpaperPictureOptions options;
  options.imageScaling = 2;
  auto session = X11Session::open(displayName_);
  if (!session || !findMonitor(readMonitors(*session), displayID)) return options;
  xcb_connection_t* c = session->connection.get();
  if (!currentRootPixmap(c, session->connection.root(), RootAtoms::intern(c))) {
    options.desktopValues[std::string(kRootBackgroundValue)] = std::string(kServerDefault);
  }
  return options;
}

WallpaperResult<void> X11RootPixmapWallpaperWorkspace::restoreServerBackground() {
  auto connected = XcbConnection::connect(displayName_);
  if (!connected) return failure("no X server: " + connected.error().message);
  xcb_connection_t* c = connected->get();
  const xcb_window_t root = connected->root();
  const RootAtoms atoms = RootAtoms::intern(c);
  dropMarkIfReplaced(watch_.get(), c, root, atoms);
  const auto own = pixmapProperty(c, root, atoms.ownPixmap);
  const auto shown = pixmapProperty(c, root, atoms.rootPixmap);
  const auto esetroot = pixmapProperty(c, root, atoms.esetrootPixmap);

  // The root had no pixmap: the properties we set go, so that compositors, panels and
  // terminals fall back to the root itself (each watches _XROOTPMAP_ID and repaints when it
  // goes), the root gets its default background back and shows it at once, and our pixmap,
  // kept by the closed connection that made it, is freed with that connection.
  for (const xcb_atom_t property :
       {atoms.rootPixmap, atoms.esetrootPixmap, atoms.ownPixmap, atoms.ownFiles}) {
    if (property != XCB_ATOM_NONE) xcb_delete_property(c, root, property);
  }
  const std::uint32_t none = XCB_BACK_PIXMAP_NONE;
  xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXMAP, &none);
  xcb_clear_area(c, 0, root, 0, 0, 0, 0);
  // Only a pixmap that this workspace made is freed; killing the owner of another client's
  // pixmap could end a live program.
  if (own && (own == shown || own == esetroot)) xcb_kill_client(c, *own);
  XcbReply<xcb_get_input_focus_reply_t> synced(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  if (!synced || connected->hasError()) return failure("the X connection broke while restoring");
  if (watch_) watch_->acknowledge();

  // Read back: no property names a pixmap any more, and ours is gone.
  if (const auto left = pixmapProperty(c, root, atoms.rootPixmap)) {
    return failure("_XROOTPMAP_ID still names " + hexText(*left) + " after the restore");
  }
  if (const auto left = pixmapProperty(c, root, atoms.esetrootPixmap)) {
    return failure("ESETROOT_PMAP_ID still names " + hexText(*left) + " after the restore");
  }
  if (own && (own == shown || own == esetroot) && geometryOf(c, *own)) {
    return failure("the winter pixmap " + hexText(*own) + " was not freed");
  }
  return {};
}

WallpaperResult<void> X11RootPixmapWallpaperWorkspace::setDesktopImage(
    const std::filesystem::path& file, std::uint32_t displayID,
    const WallpaperPictureOptions& options) {
  auto session = X11Session::open(displayName_);
  if (!session) return failure("no X server: " + session.error().message);
  const auto monitor = findMonitor(readMonitors(*session), displayID);
  if (!monitor) return {};
  if (const auto window = desktopWindowOver(*session, monitor->rect)) {
    return failure("the desktop window " + hexText(*window) + " covers display " +
                   std::to_string(displayID) + "; a root window picture would stay hidden");
  }

  if (const auto background = options.desktopValues.find(std::string(kRootBackgroundValue));
      background != options.desktopValues.end() && background->second == kServerDefault) {
    return restoreServerBackground();
  }
  if (file.empty()) return failure("display " + std::to_string(displayID) + ": no picture given");

  auto picture = readWallpaperPicture(file);
  if (!picture) return failure(picture.error().message);
  auto composed = composeForScreen(picture->cairoSurface(), static_cast<int>(monitor->rect.width),
                                   static_cast<int>(monitor->rect.height), options);
  if (!composed)
    return failure("the picture could not be drawn for display " + std::to_string(displayID));

  // The pixmap must outlive this connection, so it gets one of its own whose resources the
  // server keeps when it closes.
  auto connected = XcbConnection::connect(displayName_);
  if (!connected) return failure("no X server: " + connected.error().message);
  const XcbConnection& connection = *connected;
  xcb_connection_t* c = connection.get();
  const xcb_window_t root = connection.root();
  const xcb_screen_t* screen = screenOf(connection);
  if (screen == nullptr || screen->root_depth < 24) {
    return failure("the root window's depth is not supported");
  }
  const RootAtoms atoms = RootAtoms::intern(c);
  dropMarkIfReplaced(watch_.get(), c, root, atoms);
  const auto previous = currentRootPixmap(c, root, atoms);
  const auto previousEsetroot = pixmapProperty(c, root, atoms.esetrootPixmap);
  const auto previousOwn = pixmapProperty(c, root, atoms.ownPixmap);
  // The other displays keep what they show, and with it what our mark says of them.
  ShownFiles shown;
  if (previous) {
    if (auto earlier = verifiedMark(c, root, atoms, *previous)) shown = std::move(*earlier);
  }

  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  if (auto error = XcbReply<xcb_generic_error_t>(xcb_request_check(
          c, xcb_create_pixmap_checked(c, screen->root_depth, pixmap, root, screen->width_in_pixels,
                                       screen->height_in_pixels)))) {
    return failure("no pixmap of the root's size (X error " + std::to_string(error->error_code) +
                   ")");
  }
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, pixmap, 0, nullptr);
  // The other monitors keep what they show: the current background is the starting point.
  const auto previousGeometry =
      previous ? geometryOf(c, *previous) : std::optional<PixmapGeometry>();
  if (previousGeometry && previousGeometry->depth == screen->root_depth) {
    xcb_copy_area(c, *previous, pixmap, gc, 0, 0, 0, 0,
                  std::min(previousGeometry->width, screen->width_in_pixels),
                  std::min(previousGeometry->height, screen->height_in_pixels));
  } else {
    const std::uint32_t black = screen->black_pixel;
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &black);
    const xcb_rectangle_t all{0, 0, screen->width_in_pixels, screen->height_in_pixels};
    xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);
  }
  putPixels(c, pixmap, gc, screen->root_depth, *composed, monitor->rect.x, monitor->rect.y);
  xcb_free_gc(c, gc);

  shown.pixmap = pixmap;
  shown.files[displayID] = file;
  shown.look = pixmapLook(c, pixmap);
  // The mark comes first: a reader that sees our pixmap named also finds what it shows.
  writeShownFiles(c, root, atoms, shown);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atoms.ownPixmap, XCB_ATOM_PIXMAP, 32, 1,
                      &pixmap);
  for (const xcb_atom_t property : {atoms.rootPixmap, atoms.esetrootPixmap}) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, property, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
  }
  xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXMAP, &pixmap);
  xcb_clear_area(c, 0, root, 0, 0, 0, 0);
  // Only a pixmap that this workspace made (and whose connection is therefore closed) is
  // freed; killing the owner of another client's pixmap could end a live program.
  if (previousEsetroot && previousOwn && *previousEsetroot == *previousOwn &&
      *previousOwn != pixmap) {
    xcb_kill_client(c, *previousOwn);
  }
  xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
  // One round trip makes sure that the server has handled everything before the close.
  XcbReply<xcb_get_input_focus_reply_t> synced(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  if (!synced || connection.hasError()) return failure("the X connection broke while setting");
  if (watch_) watch_->acknowledge();
  return {};
}

}  // namespace mistvale
