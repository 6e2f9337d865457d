# Installs the desktop's menu entry. Run at install time, when the prefix is
# known (cmake --install --prefix): the entry names the launcher and the icon
# by their installed paths, so it works from any prefix, not only from one
# the desktop already searches. Needs KIVOLA_DESKTOP_TEMPLATE and
# KIVOLA_DESKTOP_OUTPUT.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)

# A value of type string escapes a backslash as two; Exec then quotes its
# argument, inside which backslash, quote, dollar and backtick are escaped,
# and a percent sign is doubled.
string(REPLACE "\\" "\\\\" icon "${prefix}/share/icons/hicolor/128x128/apps/kivola.png")
set(exec "${prefix}/bin/kivola-launcher")
string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
foreach(reserved "\"" "$" "`")
  string(REPLACE "${reserved}" "\\\\${reserved}" exec "${exec}")
endforeach()
string(REPLACE "%" "%%" exec "${exec}")
set(KIVOLA_DESKTOP_EXEC "\"${exec}\"")
set(KIVOLA_DESKTOP_ICON "${icon}")

configure_file("${KIVOLA_DESKTOP_TEMPLATE}" "${KIVOLA_DESKTOP_OUTPUT}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
     FILES "${KIVOLA_DESKTOP_OUTPUT}")
