# Run by `cmake --install` (see Install.cmake): writes the application entry with the program's
# absolute path under the prefix of this install and installs it (DESTDIR honoured).

if(IS_ABSOLUTE "${MISTVALE_INSTALL_BINDIR}")
  set(program "${MISTVALE_INSTALL_BINDIR}/mistvale")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${MISTVALE_INSTALL_BINDIR}/mistvale")
endif()
if(program MATCHES "[\n\r\t]")
  message(FATAL_ERROR "The install prefix ${CMAKE_INSTALL_PREFIX} holds a control character; "
    "no application entry can name the program there")
endif()

# The path as one Exec argument (quoted when it holds a character the Exec syntax reserves, with
# " ` $ \ escaped inside the quotes and % doubled), then escaped as a string value (\ doubled).
set(exec "${program}")
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[] \"'\\\\><~|&;$*?#()`[]")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" MISTVALE_DESKTOP_EXEC "${exec}")

configure_file("${MISTVALE_DESKTOP_TEMPLATE}"
  "${MISTVALE_DESKTOP_STAGING}/${MISTVALE_APP_ID}.desktop" @ONLY)
if(IS_ABSOLUTE "${MISTVALE_INSTALL_DATADIR}")
  set(applications "${MISTVALE_INSTALL_DATADIR}/applications")
else()
  set(applications "${CMAKE_INSTALL_PREFIX}/${MISTVALE_INSTALL_DATADIR}/applications")
endif()
file(INSTALL DESTINATION "${applications}" TYPE FILE
  FILES "${MISTVALE_DESKTOP_STAGING}/${MISTVALE_APP_ID}.desktop")
