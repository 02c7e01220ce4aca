# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` puts where, and the Debian package `cpack -G DEB`
# makes of it.
include(GNUInstallDirs)

install(TARGETS waveloom-fax waveloom-export waveloom-wefax-encode waveloom-sim
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(package_name waveloom-fax)
set(doc_destination ${CMAKE_INSTALL_DATADIR}/doc/${package_name})
set(helper_destination ${CMAKE_INSTALL_LIBEXECDIR}/${package_name})
set(config_destination ${CMAKE_INSTALL_FULL_SYSCONFDIR}/${package_name})

# The demo folder as the tree holds it, not what a run left there. Its run
# script finds the installed program when there is no build beside it; its
# README, written for package users, is documentation and goes with the rest
# of it (below).
set(demo_destination ${CMAKE_INSTALL_DATADIR}/${package_name}/demo)
file(GLOB demo_recordings CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/demo/*.wav)
install(FILES demo/FAXCFG.DAT ${demo_recordings} DESTINATION ${demo_destination})
install(PROGRAMS demo/run DESTINATION ${demo_destination})

# The scripts, the desktop entry, the unit and the station's settings name
# the installed paths.
set(WAVELOOM_FAX_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}/waveloom-fax)
set(WAVELOOM_DEMO_DIR ${CMAKE_INSTALL_FULL_DATADIR}/${package_name}/demo)
set(WAVELOOM_CONFIG_DIR ${config_destination})
set(WAVELOOM_DESKTOP_LAUNCHER ${CMAKE_INSTALL_FULL_LIBEXECDIR}/${package_name}/waveloom-fax-desktop)
set(WAVELOOM_STATION_SCRIPT ${CMAKE_INSTALL_FULL_LIBEXECDIR}/${package_name}/waveloom-station)
set(packaging_source ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_binary ${PROJECT_BINARY_DIR}/packaging)
foreach(file waveloom-fax-desktop waveloom-station waveloom-fax.desktop
             waveloom-station.service station.env demo-README.md)
  configure_file(${packaging_source}/${file} ${packaging_binary}/${file} @ONLY)
endforeach()
# The demo's README as package users read it: the installed paths, no build.
install(FILES ${packaging_binary}/demo-README.md DESTINATION ${doc_destination}/demo
        RENAME README.md)

# The desktop menu's entry: the program in its window in a folder of the
# user's, and its icon at the sizes desktops ask for.
install(PROGRAMS ${packaging_binary}/waveloom-fax-desktop ${packaging_binary}/waveloom-station
        DESTINATION ${helper_destination})
install(FILES ${packaging_binary}/waveloom-fax.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
set(icon_destination ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${packaging_source}/icons/waveloom-fax.svg
        DESTINATION ${icon_destination}/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${packaging_source}/icons/waveloom-fax-${size}.png
          DESTINATION ${icon_destination}/${size}x${size}/apps RENAME waveloom-fax.png)
endforeach()

# The receiving station: its unit, and its settings under /etc, which the
# package marks as configuration files so that an upgrade keeps their edits.
install(FILES ${packaging_binary}/waveloom-station.service
        DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
set(config_files ${packaging_binary}/station.env ${packaging_source}/schedule
                 ${PROJECT_SOURCE_DIR}/demo/FAXCFG.DAT)
install(FILES ${config_files} DESTINATION ${config_destination})
set(conffiles "")
foreach(file IN LISTS config_files)
  get_filename_component(name ${file} NAME)
  string(APPEND conffiles "${config_destination}/${name}\n")
endforeach()
file(WRITE ${packaging_binary}/conffiles "${conffiles}")

# The licence, and Debian's changelog of the package, whose first entry must
# be the version being packaged.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
file(STRINGS ${packaging_source}/changelog changelog_head LIMIT_COUNT 1)
set(package_version ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
if(NOT changelog_head MATCHES "^${package_name} \\(${package_version}\\) ")
  message(FATAL_ERROR "packaging/changelog: its first entry is not ${package_version}")
endif()
install(FILES ${packaging_source}/copyright DESTINATION ${doc_destination})
install(FILES ${packaging_source}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package_name})

# The manual pages with the project's version, and the changelog, compressed
# as Debian keeps them.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(man_pages)
foreach(program waveloom-fax waveloom-export waveloom-wefax-encode waveloom-sim)
  set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
  configure_file(docs/man/${program}.1 ${page} @ONLY)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${page}
    DEPENDS ${page}
    VERBATIM)
  list(APPEND man_pages ${page}.gz)
endforeach()
set(changelog ${packaging_binary}/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND ${GZIP_PROGRAM} -9nc ${packaging_source}/changelog > ${changelog}
  DEPENDS ${packaging_source}/changelog)
add_custom_target(man_pages ALL DEPENDS ${man_pages} ${changelog})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${changelog} DESTINATION ${doc_destination})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${package_name})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(WAVELOOM_MAINTAINER "WaveLoom Fax maintainers <maintainers@users.noreply.c-seed-63ba9027.example>"
    CACHE STRING "The package's maintainer, as Debian's Maintainer field names one")
set(CPACK_PACKAGE_CONTACT ${WAVELOOM_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "radio-facsimile (weather fax) receiver")
# One string: a list would lose the description's semicolons.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "WaveLoom Fax receives weather charts by radio facsimile through a PK-232\n"
  "multi-mode data controller on a serial port, or from the audio of a sound\n"
  "card, an SDR program or a recording through its software fax controller.\n"
  "It saves each picture to a file, prints it and shows it on a PC-style\n"
  "screen in a window; waveloom-export turns saved pictures into PNG images.\n"
  "A controller simulator, a demo folder and a receiving station that runs as\n"
  "a service (an archive, a web gallery and receptions by schedule) come with\n"
  "it.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "rtl-sdr, libhamlib-utils")
# The libraries the programs link, found by dpkg-shlibdeps with their versions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${packaging_binary}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The programs stripped as Debian strips them, after CPack has staged them.
set(CPACK_STRIP_FILES OFF)
set(CPACK_WAVELOOM_STRIP ${CMAKE_STRIP})
set(CPACK_WAVELOOM_PROGRAMS ${CMAKE_INSTALL_FULL_BINDIR}/waveloom-fax
    ${CMAKE_INSTALL_FULL_BINDIR}/waveloom-export ${CMAKE_INSTALL_FULL_BINDIR}/waveloom-wefax-encode
    ${CMAKE_INSTALL_FULL_BINDIR}/waveloom-sim)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/strip_package.cmake)
include(CPack)
