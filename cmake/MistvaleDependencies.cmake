# Every outside library the tree uses, looked up once, here, before any target is declared.
#
# One naming rule: each pkg-config module becomes the imported target PkgConfig::<module>
# (PkgConfig::cairo, PkgConfig::xcb-randr, PkgConfig::libpulse), visible to the whole tree; the
# libraries found through CMake packages keep their packages' own names (Qt6::Widgets, JPEG::JPEG,
# nlohmann_json::nlohmann_json). A target links the ones whose headers it includes, which the
# include check (cmake/MistvaleIncludeCheck.cmake) verifies.

# mistvale_pkg_config_modules(<module> ...)
# The imported target PkgConfig::<module> of each pkg-config module named.
function(mistvale_pkg_config_modules)
  foreach(module IN LISTS ARGN)
    pkg_check_modules(${module} REQUIRED IMPORTED_TARGET GLOBAL ${module})
  endforeach()
endfunction()

find_package(nlohmann_json 3.10 REQUIRED)

# The fuzz build compiles only the readers of outside files, which need nothing else.
if(MISTVALE_FUZZ)
  return()
endif()

find_package(PkgConfig REQUIRED)
mistvale_pkg_config_modules(
  # The sprite atlas and the wallpapers' painting.
  cairo
  # OpenGL through libepoxy's dispatch, which loads the driver's GL and EGL itself.
  epoxy
  # The window list, monitors, struts, screen saver and display blanking (platform/desktop), the
  # overlay window's shape, input region and Alt keys (platform/overlay).
  xcb xcb-randr xcb-res xcb-screensaver xcb-dpms xcb-xfixes xcb-shape xcb-xinput
  # The winter sounds.
  libpulse
  # The GNOME, Cinnamon and MATE wallpaper settings.
  gio-2.0
)
# JPEG photographs painted onto the root window, and read by the hand-pose tests.
find_package(JPEG REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Svg DBus Network Multimedia)

if(MISTVALE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # The include check (scripts/check-includes.py).
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  mistvale_pkg_config_modules(
    # The desktop tests' X client: synthetic input and the shapes it reads.
    xcb-xtest
    # The key symbols the live tests press.
    xproto
    # GLib reads and launches the autostart entries as the GLib-based desktops do.
    gio-unix-2.0
  )
  # The emoji tests read each character's emoji properties from ICU's Unicode data.
  find_package(ICU REQUIRED COMPONENTS uc)
endif()

if(MISTVALE_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
