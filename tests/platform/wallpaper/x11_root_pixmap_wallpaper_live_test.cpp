// The root-pixmap desktop picture on an Xvfb of the test's own, split into two RandR monitors:
// what the framebuffer shows after an apply and after a restore, pixel for pixel, with picom
// compositing the screen and without a compositor.

#include <cairo.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/app/wallpaper_environment.h"
#include "core/app/wallpaper_service.h"
#include "core/base/utf8_text.h"
#include "core/settings/user_defaults_store.h"
#include "core/wallpaper/winter_wallpaper_manager.h"
#include "images/jpeg_image.h"
#include "platform/desktop/xcb_handles.h"
#include "platform/wallpaper/x11_root_pixmap_wallpaper_workspace.h"
#include "private_x_server.h"
#include "support/log_capture.h"
#include "support/runtime/manual_executor.h"
#include "support/temporary_directory.h"
#include "wallpaper/wallpaper_fakes.h"
#include "x11_test_client.h"
#include "xvfb_framebuffer.h"

namespace mistvale {
namespace {

using testing::ChildProcess;
using testing::InMemoryUserDefaults;
using testing::PrivateXServer;
using testing::TemporaryDirectory;
using testing::X11TestClient;

constexpr int kMonitorWidth = 640;
constexpr int kMonitorHeight = 400;

// The colour of the user's own background at a root pixel: a pattern no painting repeats.
std::uint32_t originalPixel(int x, int y) {
  return (static_cast<std::uint32_t>((x * 7) & 0xff) << 16) |
         (static_cast<std::uint32_t>((y * 3) & 0xff) << 8) |
         static_cast<std::uint32_t>((x + y) & 0xff);
}

// The colour of a picture the user sets later, with another tool: another pattern.
std::uint32_t laterPixel(int x, int y) {
  return (static_cast<std::uint32_t>((y * 5) & 0xff) << 16) |
         (static_cast<std::uint32_t>((x * 11 + 40) & 0xff) << 8) |
         static_cast<std::uint32_t>((x ^ y) & 0xff);
}

// Makes a pixmap of the root's size filled with the pattern `pixel` on `connection` and sets it
// as the root's picture, as hsetroot, feh or xwallpaper would; returns it.
xcb_pixmap_t publishBackground(const XcbConnection& connection,
                               const std::function<std::uint32_t(int, int)>& pixel) {
  xcb_connection_t* c = connection.get();
  const xcb_window_t root = connection.root();
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  xcb_create_pixmap(c, 24, pixmap, root, 2 * kMonitorWidth, kMonitorHeight);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, pixmap, 0, nullptr);
  std::vector<std::uint32_t> row(2 * kMonitorWidth);
  for (int y = 0; y < kMonitorHeight; ++y) {
    for (int x = 0; x < 2 * kMonitorWidth; ++x)
      row[static_cast<std::size_t>(x)] = pixel(x, y);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, 2 * kMonitorWidth, 1, 0,
                  static_cast<std::int16_t>(y), 0, 24, static_cast<std::uint32_t>(row.size() * 4),
                  reinterpret_cast<const std::uint8_t*>(row.data()));
  }
  xcb_free_gc(c, gc);
  for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
    XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_PIXMAP, 32, 1,
                        &pixmap);
  }
  xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXMAP, &pixmap);
  xcb_clear_area(c, 0, root, 0, 0, 0, 0);
  XcbReply<xcb_get_input_focus_reply_t> synced(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return pixmap;
}

// Writes a PNG of the root's size of the pattern `pixel`; whether it did.
bool writePatternPng(std::uint32_t (*pixel)(int, int), const std::filesystem::path& file) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2 * kMonitorWidth, kMonitorHeight);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; data != nullptr && y < kMonitorHeight; ++y) {
    for (int x = 0; x < 2 * kMonitorWidth; ++x) {
      const std::uint32_t value = pixel(x, y);
      std::memcpy(data + y * stride + x * 4, &value, 4);
    }
  }
  cairo_surface_mark_dirty(surface);
  const bool written =
      data != nullptr && cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return written;
}

// A desktop of two side-by-side monitors whose root shows a pixmap set by another client
// that stays connected, as a running wallpaper tool would; optionally composited by picom.
class RootPixmapDesktop {
public:
  enum class Background { ownPixmap, serverDefault };
  explicit RootPixmapDesktop(Background background = Background::ownPixmap, bool compositor = false)
      : server_(
            testing::XServerOptions{.screens = {{2 * kMonitorWidth, kMonitorHeight}},
                                    .framebufferDirectory = framebufferFolder_.path().string()}) {
    if (!server_.running()) return;
    const std::string prefix = "DISPLAY=" + server_.displayName() + " xrandr --setmonitor ";
    monitorsSet_ = std::system((prefix + "MvLeft 640/170x400/100+0+0 screen").c_str()) == 0 &&
                   std::system((prefix + "MvRight 640/170x400/100+640+0 none").c_str()) == 0;
    auto connected = XcbConnection::connect(server_.displayName());
    if (!connected) return;
    owner_ = std::move(*connected);
    if (background == Background::ownPixmap) {
      originalPixmap_ = setBackground(originalPixel);
    } else {
      withoutPixmap_ = true;
    }
    if (compositor) {
      const auto uncomposited = screen();
      // The plain XRender backend with no shadows and no fading, as on the README's desktop.
      compositor_ = ChildProcess::start({"picom", "--backend", "xrender", "--config", "/dev/null"},
                                        {{"DISPLAY", server_.displayName()}});
      compositing_ = compositor_ && testing::waitUntil([this] {
                       return testing::isCompositing(server_.displayName());
                     });
      // picom takes the selection before it paints its first frame, and until then the screen
      // still shows the server's own background (black). A root without a pixmap picom fills
      // with a grey of its own: only once that shows is the screen what a restore must give
      // back. (A root with a pixmap looks the same before and after picom's first frame.)
      if (compositing_ && withoutPixmap_) {
        compositing_ =
            !uncomposited.empty() && testing::waitUntil([&] { return screen() != uncomposited; });
      }
    }
  }

  [[nodiscard]] bool ready() const {
    return monitorsSet_ && (withoutPixmap_ || originalPixmap_ != 0) &&
           (!compositor_ || compositing_);
  }
  // Another tool sets a new picture of the pattern `pixel`, as hsetroot or feh would.
  xcb_pixmap_t setPicture(std::uint32_t (*pixel)(int, int)) { return setBackground(pixel); }
  // The user sets a root-sized PNG of the pattern `pixel`, written to `file`, with xwallpaper
  // --zoom; whether it ran and succeeded.
  [[nodiscard]] bool runXwallpaper(std::uint32_t (*pixel)(int, int),
                                   const std::filesystem::path& file) const {
    if (!writePatternPng(pixel, file)) return false;
    const std::string command =
        "DISPLAY=" + server_.displayName() + " xwallpaper --zoom '" + file.string() + "'";
    return std::system(command.c_str()) == 0;
  }

  // What the screen shows, read from the server's framebuffer: the composited picture when
  // picom runs. XRGB; empty when it cannot be read.
  [[nodiscard]] std::vector<std::uint32_t> screen() const {
    auto image = testing::readXwdScreen(framebufferFolder_.path() / "Xvfb_screen0");
    if (!image || image->width != 2 * kMonitorWidth || image->height != kMonitorHeight) return {};
    return std::move(image->pixels);
  }
  // The screen once it holds still: two reads a tenth of a second apart agree (picom paints
  // a change on its next frame).
  [[nodiscard]] std::vector<std::uint32_t> settledScreen() const {
    std::vector<std::uint32_t> shown;
    (void)testing::waitUntil([&] {
      auto first = screen();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      shown = screen();
      return !shown.empty() && first == shown;
    });
    return shown;
  }
  // Waits until the screen shows `expected`; whether it did.
  [[nodiscard]] bool screenBecomes(const std::vector<std::uint32_t>& expected) const {
    return testing::waitUntil([&] { return screen() == expected; });
  }
  [[nodiscard]] const std::string& displayName() const { return server_.displayName(); }
  [[nodiscard]] xcb_pixmap_t originalPixmap() const { return originalPixmap_; }

  // What the framebuffer shows: the root window's pixels, XRGB.
  [[nodiscard]] std::vector<std::uint32_t> framebuffer() const {
    xcb_connection_t* c = owner_.get();
    XcbReply<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, owner_.root(), 0, 0,
                                          2 * kMonitorWidth, kMonitorHeight, ~0u),
                            nullptr));
    std::vector<std::uint32_t> pixels;
    if (!reply) return pixels;
    pixels.resize(static_cast<std::size_t>(2 * kMonitorWidth * kMonitorHeight));
    std::memcpy(pixels.data(), xcb_get_image_data(reply.get()), pixels.size() * 4);
    for (auto& pixel : pixels)
      pixel &= 0xffffff;
    return pixels;
  }
  [[nodiscard]] bool pixmapExists(xcb_pixmap_t pixmap) const {
    XcbReply<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(owner_.get(), xcb_get_geometry(owner_.get(), pixmap), nullptr));
    return reply != nullptr;
  }
  // The clients the server keeps, the retained ones of closed connections included.
  [[nodiscard]] int clientCount() const {
    XcbReply<xcb_res_query_clients_reply_t> reply(
        xcb_res_query_clients_reply(owner_.get(), xcb_res_query_clients(owner_.get()), nullptr));
    return reply ? static_cast<int>(reply->num_clients) : -1;
  }
  [[nodiscard]] xcb_pixmap_t rootPixmapProperty(const char* name = "_XROOTPMAP_ID") const {
    xcb_connection_t* c = owner_.get();
    XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, owner_.root(), atom->atom, XCB_ATOM_PIXMAP, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) != 4) return 0;
    return *static_cast<xcb_pixmap_t*>(xcb_get_property_value(reply.get()));
  }
  [[nodiscard]] xcb_atom_t atom(const char* name) const {
    xcb_connection_t* c = owner_.get();
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  // The type and the bytes of an 8-bit root property; type None when it is not set.
  [[nodiscard]] std::pair<xcb_atom_t, std::string> textProperty(const char* name) const {
    xcb_connection_t* c = owner_.get();
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, owner_.root(), atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
        nullptr));
    if (!reply || reply->format != 8) return {XCB_ATOM_NONE, {}};
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return {
        reply->type,
        std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())))};
  }
  void setTextProperty(const char* name, xcb_atom_t type, const std::string& bytes) {
    xcb_connection_t* c = owner_.get();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, owner_.root(), atom(name), type, 8,
                        static_cast<std::uint32_t>(bytes.size()), bytes.data());
    XcbReply<xcb_get_input_focus_reply_t> synced(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }
  // What a pseudo-transparent client copies: the pixels of the pixmap the root names, XRGB,
  // of the root's size; empty when the pixmap cannot be read.
  [[nodiscard]] std::vector<std::uint32_t> pixmapPixels(xcb_pixmap_t pixmap) const {
    xcb_connection_t* c = owner_.get();
    XcbReply<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0,
                                          2 * kMonitorWidth, kMonitorHeight, ~0u),
                            nullptr));
    std::vector<std::uint32_t> pixels;
    if (!reply || xcb_get_image_data_length(reply.get()) < 2 * kMonitorWidth * kMonitorHeight * 4) {
      return pixels;
    }
    pixels.resize(static_cast<std::size_t>(2 * kMonitorWidth * kMonitorHeight));
    std::memcpy(pixels.data(), xcb_get_image_data(reply.get()), pixels.size() * 4);
    for (auto& pixel : pixels)
      pixel &= 0xffffff;
    return pixels;
  }

private:
  xcb_pixmap_t setBackground(std::uint32_t (*pixel)(int, int)) {
    return publishBackground(owner_, pixel);
  }

  TemporaryDirectory framebufferFolder_{"mistvale-root-pixmap-framebuffer"};
  PrivateXServer server_;
  std::optional<ChildProcess> compositor_;
  bool compositing_ = false;
  XcbConnection owner_;
  bool monitorsSet_ = false;
  bool withoutPixmap_ = false;
  xcb_pixmap_t originalPixmap_ = 0;
};

// The pixels of a PNG file, XRGB.
std::vector<std::uint32_t> pngPixels(const std::filesystem::path& file) {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(file.c_str());
  std::vector<std::uint32_t> pixels;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, data + y * stride + x * 4, 4);
        pixels.push_back(pixel & 0xffffff);
      }
    }
  }
  cairo_surface_destroy(surface);
  return pixels;
}

// Whether the monitor at column offset `left` shows `expected` (monitor-sized) exactly.
bool monitorShows(const std::vector<std::uint32_t>& framebuffer, int left,
                  const std::vector<std::uint32_t>& expected) {
  if (framebuffer.empty() || expected.size() != std::size_t{kMonitorWidth} * kMonitorHeight) {
    return false;
  }
  for (int y = 0; y < kMonitorHeight; ++y) {
    for (int x = 0; x < kMonitorWidth; ++x) {
      if (framebuffer[static_cast<std::size_t>(y * 2 * kMonitorWidth + left + x)] !=
          expected[static_cast<std::size_t>(y * kMonitorWidth + x)]) {
        return false;
      }
    }
  }
  return true;
}

// Writes an RGB picture as a baseline JPEG.
bool writeJpeg(const std::filesystem::path& file, int width, int height,
               const std::vector<std::uint8_t>& rgb) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) return false;
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, out);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<std::uint8_t*>(rgb.data()) +
                   static_cast<std::size_t>(info.next_scanline) * width * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fclose(out) == 0;
}

std::vector<std::uint32_t> monitorOf(std::uint32_t (*pixel)(int, int), int left) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < kMonitorHeight; ++y) {
    for (int x = 0; x < kMonitorWidth; ++x)
      pixels.push_back(pixel(left + x, y));
  }
  return pixels;
}

std::vector<std::uint32_t> originalMonitor(int left) {
  return monitorOf(originalPixel, left);
}

// The whole root of the pattern `pixel`.
std::vector<std::uint32_t> rootOf(std::uint32_t (*pixel)(int, int)) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < kMonitorHeight; ++y) {
    for (int x = 0; x < 2 * kMonitorWidth; ++x)
      pixels.push_back(pixel(x, y));
  }
  return pixels;
}

struct Harness {
  explicit Harness(
      RootPixmapDesktop::Background background = RootPixmapDesktop::Background::ownPixmap,
      bool compositor = false)
      : desktop(background, compositor),
        workspace(
            std::make_shared<X11RootPixmapWallpaperWorkspace>(desktop.displayName(), originals())),
        manager(makeManager(workspace, defaults)) {}

  [[nodiscard]] std::filesystem::path originals() const { return folder.path() / "originals"; }
  [[nodiscard]] std::filesystem::path settingsFile() const {
    return folder.path() / "config" / "user-defaults.json";
  }
  // A manager over `over` with this harness's folders and `store`, as a run makes it.
  [[nodiscard]] WinterWallpaperManager makeManager(std::shared_ptr<WallpaperWorkspaceProtocol> over,
                                                   UserDefaults& store) {
    return WinterWallpaperManager(std::move(over), folder.path() / "cache", std::nullopt, store,
                                  WallpaperSize{kMonitorWidth, kMonitorHeight}, renderWallpaper,
                                  originals());
  }

  RootPixmapDesktop desktop;
  TemporaryDirectory folder{"mistvale-root-pixmap"};
  // The settings file, as the program keeps it.
  UserDefaultsStore defaults{settingsFile()};
  std::shared_ptr<X11RootPixmapWallpaperWorkspace> workspace;
  WinterWallpaperManager manager;
};

// The files in `folder` with their contents.
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> contents;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::ifstream in(entry.path(), std::ios::binary);
    contents[entry.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return contents;
}

mode_t modeOf(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(X11RootPixmapWallpaper, ApplyShowsThePictureOnBothMonitorsAndRestoreGivesBackEveryPixel) {
  Harness h;
  ASSERT_TRUE(h.desktop.ready());
  ASSERT_EQ(h.workspace->connectedScreens().size(), 2u);

  const auto applied = h.manager.apply(WinterWallpaperPreset::auroraPeaks);
  ASSERT_TRUE(applied) << applied.error().description();
  const auto picture = pngPixels(applied.value());
  auto shown = h.desktop.framebuffer();
  EXPECT_TRUE(monitorShows(shown, 0, picture));
  EXPECT_TRUE(monitorShows(shown, kMonitorWidth, picture));
  // The other client's pixmap is still its own: never freed by us.
  EXPECT_TRUE(h.desktop.pixmapExists(h.desktop.originalPixmap()));
  EXPECT_NE(h.desktop.rootPixmapProperty(), h.desktop.originalPixmap());
  EXPECT_EQ(h.manager.loadBackups().size(), 2u);

  // Each set leaves one pixmap behind on purpose; the one it replaces, our own, is freed, so
  // however often a picture is set only one of ours stays.
  const int clientsAfterFirst = h.desktop.clientCount();
  ASSERT_TRUE(h.manager.apply(WinterWallpaperPreset::cozyCabin));
  ASSERT_TRUE(h.manager.apply(WinterWallpaperPreset::midnightPine));
  EXPECT_EQ(h.desktop.clientCount(), clientsAfterFirst);
  EXPECT_TRUE(h.desktop.pixmapExists(h.desktop.rootPixmapProperty()));
  EXPECT_EQ(h.manager.loadBackups().size(), 2u);

  const auto restored = h.manager.restoreOriginalWallpapers();
  EXPECT_EQ(restored, (WallpaperRestoreResult{true, 2, 0, 0}));
  shown = h.desktop.framebuffer();
  EXPECT_TRUE(monitorShows(shown, 0, originalMonitor(0)));
  EXPECT_TRUE(monitorShows(shown, kMonitorWidth, originalMonitor(kMonitorWidth)));
  EXPECT_FALSE(h.manager.hasAppliedMistvaleWallpaper());
  // A pseudo-transparent panel copies the restored pictures from the pixmap both properties
  // name, as the classic setters leave them.
  const auto published = h.desktop.rootPixmapProperty();
  EXPECT_EQ(h.desktop.rootPixmapProperty("ESETROOT_PMAP_ID"), published);
  EXPECT_EQ(h.desktop.pixmapPixels(published), shown);

  // A later run finds our own pixmap showing the user's pictures again and keeps them anew.
  auto relaunched = std::make_shared<X11RootPixmapWallpaperWorkspace>(
      h.desktop.displayName(), h.folder.path() / "originals");
  WinterWallpaperManager again(relaunched, h.folder.path() / "cache", std::nullopt, h.defaults,
                               WallpaperSize{kMonitorWidth, kMonitorHeight});
  ASSERT_TRUE(again.apply(WinterWallpaperPreset::auroraPeaks));
  EXPECT_EQ(again.loadBackups().size(), 2u);
  EXPECT_EQ(again.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 2, 0, 0}));
  shown = h.desktop.framebuffer();
  EXPECT_TRUE(monitorShows(shown, 0, originalMonitor(0)));
  EXPECT_TRUE(monitorShows(shown, kMonitorWidth, originalMonitor(kMonitorWidth)));
}

// A root without a pixmap shows the server's own background. After a restore it shows exactly
// that again, as read from the screen, with picom compositing it and without a compositor:
// the properties we set are gone, so nothing names a winter picture any more, and our pixmap is
// freed.
TEST(X11RootPixmapWallpaper, RootWithoutAPixmapShowsTheServersBackgroundAgain) {
  for (const bool compositor : {false, true}) {
    SCOPED_TRACE(compositor ? "picom" : "no compositor");
    Harness h(RootPixmapDesktop::Background::serverDefault, compositor);
    ASSERT_TRUE(h.desktop.ready());
    const auto before = h.desktop.settledScreen();
    ASSERT_FALSE(before.empty());
    const int clientsBefore = h.desktop.clientCount();

    const auto applied = h.manager.apply(WinterWallpaperPreset::cozyCabin);
    ASSERT_TRUE(applied) << applied.error().description();
    const auto picture = pngPixels(applied.value());
    ASSERT_TRUE(testing::waitUntil([&] {
      const auto shown = h.desktop.screen();
      return monitorShows(shown, 0, picture) && monitorShows(shown, kMonitorWidth, picture);
    }));
    const auto winterPixmap = h.desktop.rootPixmapProperty();
    ASSERT_NE(winterPixmap, 0u);

    EXPECT_EQ(h.manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 2, 0, 0}));
    EXPECT_FALSE(h.manager.hasAppliedMistvaleWallpaper());
    EXPECT_TRUE(h.desktop.screenBecomes(before));
    for (const char* property : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID", "_MISTVALE_ROOTPMAP_ID"}) {
      EXPECT_EQ(h.desktop.rootPixmapProperty(property), 0u) << property;
    }
    EXPECT_FALSE(h.desktop.pixmapExists(winterPixmap));
    EXPECT_EQ(h.desktop.clientCount(), clientsBefore);
    // The next apply finds the root without a pixmap again and records it as such.
    ASSERT_TRUE(h.manager.apply(WinterWallpaperPreset::auroraPeaks));
    EXPECT_EQ(h.manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 2, 0, 0}));
    EXPECT_TRUE(h.desktop.screenBecomes(before));
  }
}

// A new run over the same desktop, settings file and originals folder applies a winter picture
// and restores: the user's own picture comes back.
void expectNextRunRestoresTheUsersPicture(Harness& h) {
  UserDefaultsStore settings(h.settingsFile());
  auto workspace =
      std::make_shared<X11RootPixmapWallpaperWorkspace>(h.desktop.displayName(), h.originals());
  auto manager = h.makeManager(workspace, settings);
  const auto applied = manager.apply(WinterWallpaperPreset::cozyCabin);
  ASSERT_TRUE(applied) << applied.error().description();
  EXPECT_EQ(manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 2, 0, 0}));
  EXPECT_TRUE(h.desktop.screenBecomes(rootOf(originalPixel)));
}

// Our mark on the root is UTF-8 text and typed so (UTF8_STRING). A mark that an earlier version
// typed STRING still counts: with the backups lost, the displays it names as showing a winter
// picture get their backups back from the copy, and the user's picture comes back.
TEST(X11RootPixmapWallpaper, MarkIsUtf8TextAndAnEarlierStringMarkStillCounts) {
  constexpr const char* kMark = "_MISTVALE_ROOTPMAP_FILES";
  Harness h;
  ASSERT_TRUE(h.desktop.ready());
  ASSERT_TRUE(h.manager.apply(WinterWallpaperPreset::midnightPine));
  const auto [type, mark] = h.desktop.textProperty(kMark);
  EXPECT_EQ(type, h.desktop.atom("UTF8_STRING"));
  ASSERT_FALSE(mark.empty());
  h.desktop.setTextProperty(kMark, XCB_ATOM_STRING, mark);
  // A trailing comma after the last brace: the settings, and with them the backups, are lost.
  std::ofstream(h.settingsFile(), std::ios::app) << ",";

  expectNextRunRestoresTheUsersPicture(h);
}

// What the user had survives whatever happens between two applies. The backups are lost (a
// settings file spoilt by a hand edit is kept aside and the next run starts with empty
// settings): the root still shows our winter picture,
// known by our mark, so it is never kept as the user's, and the backups come back from their
// copy. The user sets a new picture with another tool: that one is kept and comes back, and the
// snapshots it replaces, named by no backup any more, are deleted. Every snapshot of the user's
// desktop is the user's alone and never written over.
TEST(X11RootPixmapWallpaper, RestoreBringsBackTheNewestPictureOfTheUsers) {
  enum class Between { backupsLost, pictureChanged };
  struct BetweenCase {
    const char* name;
    Between between;
    bool compositor;
  };
  constexpr BetweenCase kCases[] = {
      {"backups lost, picom", Between::backupsLost, true},
      {"picture changed, picom", Between::pictureChanged, true},
      {"backups lost, no compositor", Between::backupsLost, false},
      {"picture changed, no compositor", Between::pictureChanged, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Harness h(RootPixmapDesktop::Background::ownPixmap, c.compositor);
    ASSERT_TRUE(h.desktop.ready());
    ASSERT_TRUE(h.desktop.screenBecomes(rootOf(originalPixel)));
    ASSERT_TRUE(h.manager.apply(WinterWallpaperPreset::midnightPine));
    EXPECT_EQ(modeOf(h.originals()), 0700u);
    auto snapshots = folderContents(h.originals());
    ASSERT_EQ(snapshots.size(), 3u);  // two snapshots and the copy of the backups
    for (const auto& [name, bytes] : snapshots)
      EXPECT_EQ(modeOf(h.originals() / name), 0600u) << name;

    auto expected = originalPixel;
    if (c.between == Between::backupsLost) {
      // A trailing comma after the last brace, as a hand edit leaves it: no longer JSON.
      std::ofstream(h.settingsFile(), std::ios::app) << ",";
    } else {
      h.desktop.setPicture(laterPixel);
      expected = laterPixel;
      ASSERT_TRUE(h.desktop.screenBecomes(rootOf(laterPixel)));
    }

    // A new run over the same desktop and settings file.
    UserDefaultsStore settings(h.settingsFile());
    EXPECT_EQ(settings.keptAsidePath().has_value(), c.between == Between::backupsLost);
    auto workspace =
        std::make_shared<X11RootPixmapWallpaperWorkspace>(h.desktop.displayName(), h.originals());
    auto manager = h.makeManager(workspace, settings);
    const auto applied = manager.apply(WinterWallpaperPreset::cozyCabin);
    ASSERT_TRUE(applied) << applied.error().description();
    const auto picture = pngPixels(applied.value());
    EXPECT_TRUE(testing::waitUntil([&] {
      const auto shown = h.desktop.screen();
      return monitorShows(shown, 0, picture) && monitorShows(shown, kMonitorWidth, picture);
    }));
    // No snapshot was written over; a new picture gets new ones, and the ones they replace go.
    const auto after = folderContents(h.originals());
    EXPECT_EQ(after.size(), 3u);
    for (const auto& [name, bytes] : snapshots) {
      if (name == WinterWallpaperManager::kBackupCopyName) continue;
      EXPECT_EQ(after.contains(name), c.between == Between::backupsLost) << name;
      if (after.contains(name)) {
        EXPECT_EQ(after.at(name), bytes) << name;
      }
    }

    EXPECT_EQ(manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 2, 0, 0}));
    EXPECT_TRUE(h.desktop.screenBecomes(rootOf(expected)));
    const auto shown = h.desktop.screen();
    EXPECT_TRUE(monitorShows(shown, 0, monitorOf(expected, 0)));
    EXPECT_TRUE(monitorShows(shown, kMonitorWidth, monitorOf(expected, kMonitorWidth)));
  }
}

// The user sets a picture of their own after an apply: Restore (and the quit's restore) leaves it
// on both monitors and lets their backups go.
TEST(X11RootPixmapWallpaper, RestoreLeavesAlonePictureChosenAfterTheApply) {
  Harness h;
  ASSERT_TRUE(h.desktop.ready());
  ASSERT_TRUE(h.desktop.screenBecomes(rootOf(originalPixel)));
  ASSERT_TRUE(h.manager.apply(WinterWallpaperPreset::midnightPine));
  h.desktop.setPicture(laterPixel);
  ASSERT_TRUE(h.desktop.screenBecomes(rootOf(laterPixel)));
  EXPECT_EQ(h.manager.restoreOriginalWallpapers(),
            (WallpaperRestoreResult{true, 0, 0, 0, 0, 0, 2}));
  EXPECT_TRUE(h.desktop.screenBecomes(rootOf(laterPixel)));
  EXPECT_TRUE(h.manager.loadBackups().empty());
  EXPECT_FALSE(h.manager.hasAppliedMistvaleWallpaper());
}

// A JPEG photograph of a preset, shipped beside the program, is what the root window shows.
TEST(X11RootPixmapWallpaper, ShippedJpegPhotographReachesTheRootWindow) {
  TemporaryDirectory shipped("mistvale-root-pixmap-photographs");
  const auto photograph = shipped.path() / "midnight_pine.jpg";
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < kMonitorHeight; ++y) {
    for (int x = 0; x < kMonitorWidth; ++x) {
      rgb.push_back(static_cast<std::uint8_t>(x * 255 / kMonitorWidth));
      rgb.push_back(static_cast<std::uint8_t>(y * 255 / kMonitorHeight));
      rgb.push_back(static_cast<std::uint8_t>((x / 40 + y / 40) % 2 * 200));
    }
  }
  ASSERT_TRUE(writeJpeg(photograph, kMonitorWidth, kMonitorHeight, rgb));
  const auto decoded = testing::loadJpeg(photograph);
  ASSERT_TRUE(decoded);
  std::vector<std::uint32_t> expected;
  for (std::size_t i = 0; i < decoded->pixels.size(); i += 3) {
    expected.push_back((std::uint32_t{decoded->pixels[i]} << 16) |
                       (std::uint32_t{decoded->pixels[i + 1]} << 8) | decoded->pixels[i + 2]);
  }

  RootPixmapDesktop desktop;
  ASSERT_TRUE(desktop.ready());
  TemporaryDirectory folder("mistvale-root-pixmap");
  InMemoryUserDefaults defaults;
  auto workspace = std::make_shared<X11RootPixmapWallpaperWorkspace>(desktop.displayName(),
                                                                     folder.path() / "originals");
  WinterWallpaperManager manager(workspace, folder.path() / "cache", shipped.path(), defaults,
                                 WallpaperSize{kMonitorWidth, kMonitorHeight});
  const auto applied = manager.apply(WinterWallpaperPreset::midnightPine);
  ASSERT_TRUE(applied) << applied.error().description();
  EXPECT_EQ(applied.value().extension(), ".jpg");
  const auto shown = desktop.framebuffer();
  EXPECT_TRUE(monitorShows(shown, 0, expected));
  EXPECT_TRUE(monitorShows(shown, kMonitorWidth, expected));
}

// The snapshots cannot be written (a file lies where their folder goes): a root showing the
// user's pixmap is left exactly as it is, and one without a pixmap, which needs no snapshot,
// changes and comes back.
TEST(X11RootPixmapWallpaper, OriginalsFolderThatCannotBeWrittenNeverCostsThePicture) {
  struct FolderCase {
    const char* name;
    RootPixmapDesktop::Background background;
    bool applied;
  };
  const FolderCase kCases[] = {
      {"the user's pixmap", RootPixmapDesktop::Background::ownPixmap, false},
      {"no pixmap", RootPixmapDesktop::Background::serverDefault, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Harness h(c.background);
    ASSERT_TRUE(h.desktop.ready());
    std::ofstream(h.folder.path() / "originals") << "not a folder";
    const auto before = h.desktop.framebuffer();
    ASSERT_FALSE(before.empty());
    const auto rootPixmap = h.desktop.rootPixmapProperty();
    testing::LogCapture log;
    const auto applied = h.manager.apply(WinterWallpaperPreset::midnightPine);
    if (c.applied) {
      ASSERT_TRUE(applied) << applied.error().description();
      EXPECT_NE(h.desktop.framebuffer(), before);
      EXPECT_EQ(h.manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 2, 0, 0}));
      // The server's background is back, and no property names a pixmap.
      EXPECT_EQ(h.desktop.rootPixmapProperty(), 0u);
    } else {
      ASSERT_FALSE(applied);
      EXPECT_EQ(applied.error().kind, WinterWallpaperError::Kind::originalNotKept);
      EXPECT_TRUE(h.manager.loadBackups().empty());
      EXPECT_FALSE(h.manager.hasAppliedMistvaleWallpaper());
      // The log names the snapshot and the system's reason.
      EXPECT_NE(log.text().find("originals"), std::string::npos) << log.text();
      EXPECT_EQ(log.text().find("Unknown error"), std::string::npos) << log.text();
      // Nothing was set: the user's pixmap is still the one the root names.
      EXPECT_EQ(h.desktop.rootPixmapProperty(), rootPixmap);
    }
    EXPECT_EQ(h.desktop.framebuffer(), before);
  }
}

// xwallpaper frees the pixmap ESETROOT_PMAP_ID names by killing the client that keeps it, and
// its own connection then gets that client's ids, so its pixmap has our old pixmap's id. Its
// picture is the user's, in the run that set ours and in the next one; while we run, even a
// picture that looks exactly like ours (the setter was given the winter picture's file). Tried
// with a test client that takes the freed ids for certain, and with xwallpaper itself: the user
// set A with it, we applied, the user set B with it, we applied again: Restore leaves B, never A.
TEST(X11RootPixmapWallpaper, SetterThatGetsOurPixmapsIdKeepsItsPicture) {
  enum class Setter { testClient, xwallpaper };
  struct SetterCase {
    const char* name;
    bool nextRun;
    bool looksLikeOurs;
    Setter setter;
  };
  constexpr SetterCase kCases[] = {
      {"same run", false, false, Setter::testClient},
      {"next run", true, false, Setter::testClient},
      {"same run, the winter picture set by the other tool", false, true, Setter::testClient},
      {"xwallpaper", false, false, Setter::xwallpaper},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const bool nextRun = c.nextRun;
    // xwallpaper frees the pixmap before its own by killing its client: the user's first picture
    // is set with it too, on a root without a pixmap, so that the desktop's own client lives.
    Harness h(c.setter == Setter::xwallpaper ? RootPixmapDesktop::Background::serverDefault
                                             : RootPixmapDesktop::Background::ownPixmap);
    ASSERT_TRUE(h.desktop.ready());
    std::vector<std::uint32_t> first;
    if (c.setter == Setter::xwallpaper) {
      ASSERT_TRUE(h.desktop.runXwallpaper(originalPixel, h.folder.path() / "A.png"));
      first = h.desktop.settledScreen();
      ASSERT_FALSE(first.empty());
    }
    ASSERT_TRUE(h.manager.apply(WinterWallpaperPreset::midnightPine));
    const xcb_pixmap_t ours = h.desktop.rootPixmapProperty("ESETROOT_PMAP_ID");
    ASSERT_NE(ours, 0u);
    const auto winter = h.desktop.pixmapPixels(ours);
    ASSERT_FALSE(winter.empty());
    std::vector<std::uint32_t> expected;
    // Kept open until the end, as a running setter's would be.
    std::vector<XcbConnection> connections;
    std::optional<XcbConnection> setter;
    if (c.setter == Setter::xwallpaper) {
      ASSERT_TRUE(h.desktop.runXwallpaper(laterPixel, h.folder.path() / "B.png"));
      expected = h.desktop.settledScreen();
      ASSERT_NE(expected, winter);
      ASSERT_NE(expected, first);
      EXPECT_FALSE(h.desktop.pixmapExists(ours) &&
                   h.desktop.rootPixmapProperty("ESETROOT_PMAP_ID") != ours);
    } else {
      expected = c.looksLikeOurs ? winter : rootOf(laterPixel);
      auto killer = XcbConnection::connect(h.desktop.displayName());
      ASSERT_TRUE(killer);
      xcb_kill_client(killer->get(), ours);
      XcbReply<xcb_get_input_focus_reply_t> killed(
          xcb_get_input_focus_reply(killer->get(), xcb_get_input_focus(killer->get()), nullptr));
      ASSERT_FALSE(h.desktop.pixmapExists(ours));
      // The server hands out the lowest free client slot: connections are opened until one has
      // the freed slot's ids, as xwallpaper's single connection does on a quiet server.
      for (int attempt = 0; attempt < 32 && !setter; ++attempt) {
        auto connection = XcbConnection::connect(h.desktop.displayName());
        ASSERT_TRUE(connection);
        const std::uint32_t base = xcb_get_setup(connection->get())->resource_id_base;
        if ((ours & ~xcb_get_setup(connection->get())->resource_id_mask) == base) {
          setter = std::move(*connection);
        } else {
          connections.push_back(std::move(*connection));
        }
      }
      ASSERT_TRUE(setter);
      const auto setterPixel = [&](int x, int y) {
        return c.looksLikeOurs ? winter[static_cast<std::size_t>(y * 2 * kMonitorWidth + x)]
                               : laterPixel(x, y);
      };
      ASSERT_EQ(publishBackground(*setter, setterPixel), ours);
      ASSERT_TRUE(h.desktop.screenBecomes(expected));
    }

    std::optional<UserDefaultsStore> settings;
    std::shared_ptr<X11RootPixmapWallpaperWorkspace> workspace = h.workspace;
    std::optional<WinterWallpaperManager> relaunched;
    if (nextRun) {
      settings.emplace(h.settingsFile());
      workspace =
          std::make_shared<X11RootPixmapWallpaperWorkspace>(h.desktop.displayName(), h.originals());
      relaunched.emplace(h.makeManager(workspace, *settings));
    }
    WinterWallpaperManager& manager = nextRun ? *relaunched : h.manager;
    const auto applied = manager.apply(WinterWallpaperPreset::cozyCabin);
    ASSERT_TRUE(applied) << applied.error().description();
    EXPECT_NE(h.desktop.settledScreen(), expected);
    EXPECT_EQ(manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 2, 0, 0}));
    EXPECT_TRUE(h.desktop.screenBecomes(expected));
  }
}

// A restore shows the user's picture through our pixmap. Once its snapshot is gone (the
// program's folders removed as the uninstall section says), the next apply keeps it anew from
// the screen: it is the user's picture, not one of ours.
TEST(X11RootPixmapWallpaper, RestoredPictureWhoseSnapshotIsGoneIsKeptFromTheScreen) {
  Harness h;
  ASSERT_TRUE(h.desktop.ready());
  ASSERT_TRUE(h.manager.apply(WinterWallpaperPreset::midnightPine));
  ASSERT_EQ(h.manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 2, 0, 0}));
  ASSERT_TRUE(h.desktop.screenBecomes(rootOf(originalPixel)));
  std::filesystem::remove_all(h.originals());
  std::filesystem::remove_all(h.settingsFile().parent_path());

  expectNextRunRestoresTheUsersPicture(h);
}

// Asking what a display shows as a restore does keeps no snapshot; the same picture is kept
// once however often it is asked for; and a FIFO put where a snapshot was fails that display's
// restore at once, its backup kept, while the other display's picture comes back.
TEST(X11RootPixmapWallpaper, FifoInPlaceOfASnapshotFailsOnlyThatDisplay) {
  Harness h;
  ASSERT_TRUE(h.desktop.ready());
  const auto screens = h.workspace->connectedScreens();
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(h.workspace->shownImageFile(screens[0].displayID), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(h.originals()));
  const auto left = h.workspace->desktopImageURL(screens[0].displayID);
  ASSERT_TRUE(left);
  EXPECT_EQ(h.workspace->desktopImageURL(screens[0].displayID), left);
  EXPECT_EQ(folderContents(h.originals()).size(), 1u);
  const auto applied = h.manager.apply(WinterWallpaperPreset::midnightPine);
  ASSERT_TRUE(applied) << applied.error().description();
  EXPECT_EQ(h.workspace->shownImageFile(screens[1].displayID), applied.value());
  const auto backups = h.manager.loadBackups();
  ASSERT_EQ(backups.size(), 2u);
  const std::string leftKey =
      h.workspace->backupScope() + "/" + std::to_string(screens[0].displayID);
  ASSERT_EQ(backups.at(leftKey).path, left->string());
  EXPECT_EQ(folderContents(h.originals()).size(), 3u);  // the copy of the backups beside them

  std::filesystem::remove(*left);
  ASSERT_EQ(::mkfifo(left->c_str(), 0600), 0);
  EXPECT_EQ(h.manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 1, 1, 0}));
  const auto shown = h.desktop.framebuffer();
  EXPECT_TRUE(monitorShows(shown, kMonitorWidth, originalMonitor(kMonitorWidth)));
  EXPECT_FALSE(monitorShows(shown, 0, originalMonitor(0)));
  const auto kept = h.manager.loadBackups();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept.contains(leftKey));
}

// One user on two X displays whose monitors have the same names: each restore brings back its
// own display's picture, through one settings store and one originals folder.
TEST(X11RootPixmapWallpaper, TwoXDisplaysOfOneUserKeepTheirOwnPictures) {
  RootPixmapDesktop first;
  RootPixmapDesktop second;
  ASSERT_TRUE(first.ready());
  ASSERT_TRUE(second.ready());
  second.setPicture(laterPixel);
  TemporaryDirectory folder("mistvale-root-pixmap-two-displays");
  InMemoryUserDefaults defaults;
  const auto managerOn = [&](const RootPixmapDesktop& desktop) {
    return WinterWallpaperManager(std::make_shared<X11RootPixmapWallpaperWorkspace>(
                                      desktop.displayName(), folder.path() / "originals"),
                                  folder.path() / "cache", std::nullopt, defaults,
                                  WallpaperSize{kMonitorWidth, kMonitorHeight}, renderWallpaper,
                                  folder.path() / "originals");
  };
  auto onFirst = managerOn(first);
  auto onSecond = managerOn(second);
  ASSERT_TRUE(onFirst.apply(WinterWallpaperPreset::midnightPine));
  ASSERT_TRUE(onSecond.apply(WinterWallpaperPreset::auroraPeaks));
  EXPECT_EQ(onFirst.loadBackups().size(), 4u);
  const auto winter = second.framebuffer();

  EXPECT_EQ(onFirst.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 2, 0, 0}));
  EXPECT_EQ(first.framebuffer(), rootOf(originalPixel));
  EXPECT_EQ(second.framebuffer(), winter);
  EXPECT_EQ(onSecond.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 2, 0, 0}));
  EXPECT_EQ(second.framebuffer(), rootOf(laterPixel));
}

// The popover's tick follows what the root shows while we run: once another tool sets the root's
// picture (even one whose pixmap gets our old pixmap's id, as xwallpaper's does), the service
// takes the tick away at once, with no popover opened; Restore stays available and leaves that
// picture. Our own changes of the root keep it.
TEST(X11RootPixmapWallpaper, TickGoesAsSoonAsAnotherToolSetsTheRootsPicture) {
  enum class Setter { otherClient, xwallpaper };
  for (const Setter setter : {Setter::otherClient, Setter::xwallpaper}) {
    SCOPED_TRACE(setter == Setter::xwallpaper ? "xwallpaper" : "another client");
    Harness h;
    ASSERT_TRUE(h.desktop.ready());
    ManualExecutor mainThread;
    WallpaperService service(
        WallpaperEnvironment{.workspace = h.workspace,
                             .cacheDirectory = h.folder.path() / "cache",
                             .bundledWallpapersDirectory = std::nullopt,
                             .renderSize = WallpaperSize{kMonitorWidth, kMonitorHeight},
                             .originalsDirectory = h.originals(),
                             .painter = renderWallpaper},
        h.defaults, mainThread);
    const auto settle = [&] {
      do {
        service.waitForPreparations();
      } while (mainThread.runPending() > 0);
    };
    service.apply(WinterWallpaperPreset::midnightPine);
    settle();
    ASSERT_EQ(service.state().activeWallpaper, WinterWallpaperPreset::midnightPine);
    // Each set waits until the watch has seen its own change, so whatever our sets told is
    // posted by now (the picture is painted already: only the root changes).
    service.apply(WinterWallpaperPreset::midnightPine);
    settle();
    EXPECT_EQ(service.state().activeWallpaper, WinterWallpaperPreset::midnightPine);

    if (setter == Setter::xwallpaper) {
      ASSERT_TRUE(h.desktop.runXwallpaper(laterPixel, h.folder.path() / "B.png"));
    } else {
      h.desktop.setPicture(laterPixel);
    }
    const auto chosen = h.desktop.settledScreen();
    EXPECT_TRUE(testing::waitUntil([&] {
      settle();
      return !service.state().activeWallpaper.has_value();
    }));
    EXPECT_TRUE(service.state().hasAppliedWallpaper);

    service.restore();
    settle();
    EXPECT_EQ(service.state().notice, MistvaleStringKey::wallpaperRestoredNotice);
    EXPECT_EQ(h.desktop.settledScreen(), chosen);
    EXPECT_FALSE(service.state().hasAppliedWallpaper);
  }
}

// The program's folders lie under a home folder whose name is Latin-1, not UTF-8: our mark on
// the root names the winter picture by its exact bytes in UTF-8 text, and reads it back so, in
// this run and the next; the snapshots' paths go through the settings file unchanged, and the
// user's picture comes back pixel for pixel.
TEST(X11RootPixmapWallpaper, PathsThatAreNotUtf8RoundTripThroughTheMark) {
  RootPixmapDesktop desktop;
  ASSERT_TRUE(desktop.ready());
  TemporaryDirectory folder("mistvale-root-pixmap-latin1");
  const auto home = folder.path() / "Jos\xe9";
  const auto originals = home / "desktop-originals";
  const auto settingsFile = home / "config" / "user-defaults.json";
  const auto run = [&](UserDefaults& settings) {
    auto workspace =
        std::make_shared<X11RootPixmapWallpaperWorkspace>(desktop.displayName(), originals);
    return std::make_pair(workspace,
                          WinterWallpaperManager(workspace, home / "cache", std::nullopt, settings,
                                                 WallpaperSize{kMonitorWidth, kMonitorHeight},
                                                 renderWallpaper, originals));
  };
  std::filesystem::path winter;
  {
    UserDefaultsStore settings(settingsFile);
    auto [workspace, manager] = run(settings);
    const auto applied = manager.apply(WinterWallpaperPreset::midnightPine);
    ASSERT_TRUE(applied) << applied.error().description();
    winter = applied.value();
    const auto [type, mark] = desktop.textProperty("_MISTVALE_ROOTPMAP_FILES");
    EXPECT_EQ(type, desktop.atom("UTF8_STRING"));
    EXPECT_TRUE(isValidUtf8(mark)) << mark;
    for (const auto& screen : workspace->connectedScreens())
      EXPECT_EQ(workspace->shownImageFile(screen.displayID), winter);
  }

  UserDefaultsStore settings(settingsFile);
  auto [workspace, manager] = run(settings);
  for (const auto& screen : workspace->connectedScreens())
    EXPECT_EQ(workspace->shownImageFile(screen.displayID), winter);
  ASSERT_TRUE(manager.apply(WinterWallpaperPreset::auroraPeaks));
  const auto backups = manager.loadBackups();
  ASSERT_EQ(backups.size(), 2u);
  for (const auto& [key, saved] : backups) {
    const std::filesystem::path snapshot(saved.path);
    EXPECT_EQ(snapshot.parent_path(), originals) << key;
    EXPECT_TRUE(std::filesystem::is_regular_file(snapshot)) << key;
  }
  EXPECT_EQ(manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 2, 0, 0}));
  EXPECT_TRUE(desktop.screenBecomes(rootOf(originalPixel)));
}

TEST(X11RootPixmapWallpaper, DesktopWindowOverAMonitorFailsTheApplyThere) {
  struct CoverCase {
    const char* name;
    std::int16_t x;
    bool leftShowsPicture;
    bool appliedAfter;
  };
  constexpr CoverCase kCases[] = {
      {"over the first monitor", 0, false, false},
      {"over the second monitor", kMonitorWidth, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Harness h;
    ASSERT_TRUE(h.desktop.ready());
    X11TestClient fileManager(h.desktop.displayName());
    ASSERT_TRUE(fileManager.connected());
    fileManager.showWindow({.x = c.x,
                            .y = 0,
                            .width = kMonitorWidth,
                            .height = kMonitorHeight,
                            .types = {"_NET_WM_WINDOW_TYPE_DESKTOP"}},
                           false);
    const auto applied = h.manager.apply(WinterWallpaperPreset::midnightPine);
    ASSERT_FALSE(applied);
    EXPECT_NE(applied.error().message.find("desktop window"), std::string::npos)
        << applied.error().message;
    EXPECT_EQ(h.manager.hasAppliedMistvaleWallpaper(), c.appliedAfter);
    if (!c.leftShowsPicture) {
      EXPECT_EQ(h.desktop.rootPixmapProperty(), h.desktop.originalPixmap());
    }
  }
}

}  // namespace
}  // namespace mistvale
