// The root-pixmap desktop picture on an Xvfb of the test's own, split into two RandR monitors:
// what the framebuffer shows after an apply and after a restore, pixel for pixel.

#include <cairo.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/wallpaper/winter_wallpaper_manager.h"
#include "images/jpeg_image.h"
#include "platform/desktop/xcb_handles.h"
#include "platform/wallpaper/x11_root_pixmap_wallpaper_workspace.h"
#include "private_x_server.h"
#include "support/log_capture.h"
#include "support/temporary_directory.h"
#include "wallpaper/wallpaper_fakes.h"
#include "x11_test_client.h"

namespace mistvale {
namespace {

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

// A desktop of two side-by-side monitors whose root shows a pixmap set by another client
// that stays connected, as a running wallpaper tool would.
class RootPixmapDesktop {
public:
  enum class Background { ownPixmap, serverDefault };
  explicit RootPixmapDesktop(Background background = Background::ownPixmap)
      : server_(2 * kMonitorWidth, kMonitorHeight) {
    if (!server_.running()) return;
    const std::string prefix = "DISPLAY=" + server_.displayName() + " xrandr --setmonitor ";
    monitorsSet_ = std::system((prefix + "MvLeft 640/170x400/100+0+0 screen").c_str()) == 0 &&
                   std::system((prefix + "MvRight 640/170x400/100+640+0 none").c_str()) == 0;
    auto connected = XcbConnection::connect(server_.displayName());
    if (!connected) return;
    owner_ = std::move(*connected);
    if (background == Background::ownPixmap) {
      setOriginalBackground();
    } else {
      withoutPixmap_ = true;
    }
  }

  [[nodiscard]] bool ready() const {
    return monitorsSet_ && (withoutPixmap_ || originalPixmap_ != 0);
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
  void setOriginalBackground() {
    xcb_connection_t* c = owner_.get();
    const xcb_window_t root = owner_.root();
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, 24, pixmap, root, 2 * kMonitorWidth, kMonitorHeight);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    std::vector<std::uint32_t> row(2 * kMonitorWidth);
    for (int y = 0; y < kMonitorHeight; ++y) {
      for (int x = 0; x < 2 * kMonitorWidth; ++x)
        row[static_cast<std::size_t>(x)] = originalPixel(x, y);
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
    originalPixmap_ = pixmap;
  }

  PrivateXServer server_;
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

std::vector<std::uint32_t> originalMonitor(int left) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < kMonitorHeight; ++y) {
    for (int x = 0; x < kMonitorWidth; ++x)
      pixels.push_back(originalPixel(left + x, y));
  }
  return pixels;
}

struct Harness {
  explicit Harness(
      RootPixmapDesktop::Background background = RootPixmapDesktop::Background::ownPixmap)
      : desktop(background),
        workspace(std::make_shared<X11RootPixmapWallpaperWorkspace>(desktop.displayName(),
                                                                    folder.path() / "originals")),
        manager(workspace, folder.path() / "cache", std::nullopt, defaults,
                WallpaperSize{kMonitorWidth, kMonitorHeight}) {}

  RootPixmapDesktop desktop;
  TemporaryDirectory folder{"mistvale-root-pixmap"};
  InMemoryUserDefaults defaults;
  std::shared_ptr<X11RootPixmapWallpaperWorkspace> workspace;
  WinterWallpaperManager manager;
};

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

TEST(X11RootPixmapWallpaper, RootWithoutAPixmapGetsTheServersBackgroundBack) {
  Harness h(RootPixmapDesktop::Background::serverDefault);
  ASSERT_TRUE(h.desktop.ready());
  const auto before = h.desktop.framebuffer();
  ASSERT_FALSE(before.empty());
  const auto applied = h.manager.apply(WinterWallpaperPreset::cozyCabin);
  ASSERT_TRUE(applied) << applied.error().description();
  EXPECT_NE(h.desktop.framebuffer(), before);
  const auto winterPixmap = h.desktop.rootPixmapProperty();
  EXPECT_EQ(h.manager.restoreOriginalWallpapers(), (WallpaperRestoreResult{true, 2, 0, 0}));
  EXPECT_EQ(h.desktop.framebuffer(), before);
  // The properties name a new pixmap holding the server's background, so that a panel that
  // copies the background repaints with what the root shows now.
  const auto published = h.desktop.rootPixmapProperty();
  ASSERT_NE(published, 0u);
  EXPECT_NE(published, winterPixmap);
  EXPECT_EQ(h.desktop.rootPixmapProperty("ESETROOT_PMAP_ID"), published);
  EXPECT_EQ(h.desktop.pixmapPixels(published), before);
  // The winter pixmap, ours, is freed with its retained connection.
  EXPECT_FALSE(h.desktop.pixmapExists(winterPixmap));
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
      // The server's background is back, and published for the clients that copy it.
      EXPECT_EQ(h.desktop.pixmapPixels(h.desktop.rootPixmapProperty()), before);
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
