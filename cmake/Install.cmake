# Installs Mistvale as a desktop application under any prefix (`cmake --install <build>
# --prefix <dir>`, DESTDIR honoured): the program in bin/, its application entry, icon and
# AppStream metadata named after the application id, and its data folder share/mistvale/ (the
# hand-pose networks with their licence, installed by the block in the top-level CMakeLists.txt,
# and the folder for shipped wallpaper photographs), the manual page and share/doc/mistvale/ (the
# copyright file and the changelog).
include(GNUInstallDirs)

# The reverse-DNS application id, the same as kApplicationID in src/core/base/application_id.h.
set(MISTVALE_APP_ID com.mistvale.app)
# The PNG sizes of the icon beside the scalable SVG: the sizes menus, docks and the software
# centres ask the hicolor theme for.
set(MISTVALE_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(mistvale_desktop_dir "${PROJECT_SOURCE_DIR}/resources/desktop")

install(TARGETS mistvale RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# A stripped install (`cmake --install --strip`, and the package, which CPack strips) also drops
# the compiler's version notes in .comment, as Debian's own packages do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/mistvale\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
")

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

# The release's date, which the changelog and the AppStream metadata both carry: that of
# SOURCE_DATE_EPOCH when set (scripts/package.sh sets the commit's), for a package that is the
# same whenever it is built; the configure time's otherwise.
string(TIMESTAMP MISTVALE_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP MISTVALE_RELEASE_DATE "%Y-%m-%d" UTC)

# The AppStream metadata, with the project's version and the release's date.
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

# The documents a Debian package carries, installed by every install alike: the licence terms
# in the machine-readable copyright format (Mistvale's MIT terms, the hand-pose networks'
# Apache-2.0 terms), a changelog made from the version, and the manual page.
# MISTVALE_PACKAGE_MAINTAINER and MISTVALE_PACKAGE_RELEASE are the package's (Packaging.cmake);
# a distributor sets them when configuring.
set(MISTVALE_PACKAGE_MAINTAINER "The Mistvale developers <developers@mistvale.com>" CACHE STRING
  "The package's maintainer and contact, as 'Name <address>'")
if(NOT MISTVALE_PACKAGE_MAINTAINER MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "MISTVALE_PACKAGE_MAINTAINER is '${MISTVALE_PACKAGE_MAINTAINER}'; it must "
    "be a name and an address in the form 'Name <address>'")
endif()
set(MISTVALE_PACKAGE_RELEASE 1 CACHE STRING
  "The package's revision, after the version: <version>-<release>")
set(MISTVALE_PACKAGE_VERSION "${PROJECT_VERSION}-${MISTVALE_PACKAGE_RELEASE}")

set(mistvale_doc_build_dir "${PROJECT_BINARY_DIR}/share/doc/mistvale")
set(mistvale_man_build_dir "${PROJECT_BINARY_DIR}/share/man/man1")
configure_file("${PROJECT_SOURCE_DIR}/resources/debian/copyright"
  "${mistvale_doc_build_dir}/copyright" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/resources/debian/changelog.in"
  "${PROJECT_BINARY_DIR}/documents/changelog.Debian" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/resources/man/mistvale.1"
  "${PROJECT_BINARY_DIR}/documents/mistvale.1" @ONLY)
# Compressed as Debian wants them: at the highest level, without a name or time in the header.
find_program(MISTVALE_GZIP gzip REQUIRED)
set(mistvale_compressed_documents)
foreach(document IN ITEMS "changelog.Debian|${mistvale_doc_build_dir}"
    "mistvale.1|${mistvale_man_build_dir}")
  string(REPLACE "|" ";" document "${document}")
  list(GET document 0 name)
  list(GET document 1 folder)
  add_custom_command(
    OUTPUT "${folder}/${name}.gz"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_BINARY_DIR}/documents/${name}" "${folder}/${name}"
    COMMAND "${MISTVALE_GZIP}" -9nf "${folder}/${name}"
    DEPENDS "${PROJECT_BINARY_DIR}/documents/${name}"
    COMMENT "Compressing ${name}"
    VERBATIM)
  list(APPEND mistvale_compressed_documents "${folder}/${name}.gz")
endforeach()
add_custom_target(mistvale_documents ALL DEPENDS ${mistvale_compressed_documents})
install(FILES "${mistvale_doc_build_dir}/copyright" "${mistvale_doc_build_dir}/changelog.Debian.gz"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/mistvale")
install(FILES "${mistvale_man_build_dir}/mistvale.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
# The package's answers to lintian's checks, in a build for /usr, as the package's is.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  install(FILES "${PROJECT_SOURCE_DIR}/resources/debian/lintian-overrides"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME mistvale)
endif()
