# Runs at install time, when the prefix is known (CMAKE_INSTALL_PREFIX, also
# under `--prefix` and under CPack): writes the user unit for the binary of this
# installation and installs it with the settings file.

# As GNUInstallDirs: an installation under /usr keeps its settings in /etc.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(sysconfdir /etc)
else()
    set(sysconfdir ${CMAKE_INSTALL_PREFIX}/etc)
endif()
set(PANTALLA_BINARY ${CMAKE_INSTALL_PREFIX}/${PANTALLA_BINDIR}/pantalla)
set(PANTALLA_SETTINGS_FILE ${sysconfdir}/pantalla/pantalla.conf)
# One folder per destination, so installations of one build into two places at
# once (a package and a test prefix) do not write over each other's unit.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(unit ${PANTALLA_UNIT_WORK_DIR}/${destination}/pantalla.service)
configure_file(${PANTALLA_UNIT_TEMPLATE} ${unit} @ONLY)

# systemd looks for user units in lib/systemd/user under /usr and /usr/local.
file(INSTALL ${unit} DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/user)
file(INSTALL ${PANTALLA_SETTINGS_TEMPLATE} DESTINATION ${sysconfdir}/pantalla)
