# The Debian package: `cpack -G DEB` in a build configured with -DCMAKE_INSTALL_PREFIX=/usr
# (scripts/package.sh does both) makes mistvale_<version>_<arch>.deb of what cmake/Install.cmake
# installs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mistvale)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# <version>-<release>: the package carries a changelog.Debian of its own (cmake/Install.cmake),
# which only a package with a revision names so.
set(CPACK_DEBIAN_PACKAGE_RELEASE "${MISTVALE_PACKAGE_RELEASE}")
set(CPACK_PACKAGE_VENDOR "The Mistvale developers")
# Set once, in cmake/Install.cmake (MISTVALE_PACKAGE_MAINTAINER), for the control file, the
# changelog and the copyright file alike.
set(CPACK_PACKAGE_CONTACT "${MISTVALE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MISTVALE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://mistvale.com/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "animated winter scene over the X11 desktop")
# The long description; CPack puts the summary above it and indents its lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Mistvale is a tray application that draws snow falling in three depth layers
and piling on the dock and on the tops of windows, icicles, string lights, a
Christmas tree, snowmen, a snowcat and Santa's sleigh over every screen. It
speaks English and Simplified Chinese and needs a compositing manager.")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install writes the application entry with the program's path under the install prefix,
# which must be the package's own (/usr), not CPack's staging folder: so CPack stages with
# DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# The libraries the program links are found by dpkg-shlibdeps (package dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What it needs without linking it, which dpkg-shlibdeps cannot see: none today. Qt's xcb
# platform plugin and its GLX/EGL integrations come with libqt6gui6, and the popover's SVG
# symbols are drawn by Qt SVG's renderer (linked), not loaded through an image plugin.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
# Not needed to start, but the interface is poor without: the Chinese texts need a CJK font
# (any of those Debian ships with Simplified Chinese; a user who has one needs no other), the
# heads-up panels' texts carry emoji. Mesa's OpenGL drivers need no word here: Qt's GUI library
# depends on GLVND's GLX, which depends on Mesa's, which depends on its drivers. A compositing
# manager lets the overlays show at all on a desktop whose window manager has none.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei | fonts-arphic-uming, fonts-noto-color-emoji")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "picom")

include(CPack)
