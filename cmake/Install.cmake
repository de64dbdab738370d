# Installs Mistvale as a desktop application under any prefix (`cmake --install <build>
# --prefix <dir>`, DESTDIR honoured): the program in bin/, its application entry, icon and
# AppStream metadata named after the application id, and its data folder share/mistvale/ (the
# hand-pose networks with their licence, installed by the block in the top-level CMakeLists.txt,
# and the folder for shipped wallpaper photographs).
include(GNUInstallDirs)

# The reverse-DNS application id, the same as kApplicationID in src/core/base/application_id.h.
set(MISTVALE_APP_ID com.mistvale.app)
# The PNG sizes of the icon beside the scalable SVG: the sizes menus, docks and the software
# centres ask the hicolor theme for.
set(MISTVALE_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(mistvale_desktop_dir "${PROJECT_SOURCE_DIR}/resources/desktop")

install(TARGETS mistvale RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# The icon: its SVG, and PNGs rendered from it at build time by a tool on Qt's SVG module.
set(mistvale_icon_svg "${mistvale_desktop_dir}/${MISTVALE_APP_ID}.svg")
set(mistvale_icon_build_dir "${PROJECT_BINARY_DIR}/share/icons/hicolor")
set(mistvale_icon_pngs)
foreach(size IN LISTS MISTVALE_ICON_SIZES)
  list(APPEND mistvale_icon_pngs "${mistvale_icon_build_dir}/${size}x${size}/apps/${MISTVALE_APP_ID}.png")
endforeach()
# A sanitizer build's tool would report Qt's own allocations at exit as leaks.
add_custom_command(
  OUTPUT ${mistvale_icon_pngs}
  COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0
    "$<TARGET_FILE:mistvale_render_app_icon>" "${mistvale_icon_svg}" "${mistvale_icon_build_dir}"
    ${MISTVALE_ICON_SIZES}
  DEPENDS mistvale_render_app_icon "${mistvale_icon_svg}"
  COMMENT "Rendering the application icon's PNG sizes"
  VERBATIM)
add_custom_target(mistvale_app_icons ALL DEPENDS ${mistvale_icon_pngs})
foreach(size IN LISTS MISTVALE_ICON_SIZES)
  install(FILES "${mistvale_icon_build_dir}/${size}x${size}/apps/${MISTVALE_APP_ID}.png"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
install(FILES "${mistvale_icon_svg}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")

# The AppStream metadata, with the project's version.
configure_file("${mistvale_desktop_dir}/${MISTVALE_APP_ID}.metainfo.xml"
  "${PROJECT_BINARY_DIR}/share/metainfo/${MISTVALE_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/share/metainfo/${MISTVALE_APP_ID}.metainfo.xml"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# The application entry names the installed program by its absolute path, so that an
# installation under a prefix whose bin/ is not on PATH starts too. The prefix is the one of the
# install itself (`--prefix` may differ from the configured one), so the entry is written when
# installing.
install(CODE "
  set(MISTVALE_APP_ID \"${MISTVALE_APP_ID}\")
  set(MISTVALE_DESKTOP_TEMPLATE \"${mistvale_desktop_dir}/${MISTVALE_APP_ID}.desktop.in\")
  set(MISTVALE_DESKTOP_STAGING \"${PROJECT_BINARY_DIR}/install-staging\")
  set(MISTVALE_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(MISTVALE_INSTALL_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake\")
")

# Shipped wallpaper photographs are looked for here (none are shipped yet: the presets are
# painted), so the folder exists in every installation.
install(DIRECTORY DESTINATION "${CMAKE_INSTALL_DATADIR}/mistvale/wallpapers")
