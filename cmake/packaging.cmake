# What `cmake --install` puts where, and the Debian package `cpack -G DEB`
# makes of it.
include(GNUInstallDirs)

install(TARGETS waveloom-fax waveloom-export waveloom-wefax-encode waveloom-sim
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The demo folder as the tree holds it, not what a run left there. Its run
# script finds the installed program when there is no build beside it.
set(demo_destination ${CMAKE_INSTALL_DATADIR}/waveloom-fax/demo)
file(GLOB demo_recordings CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/demo/*.wav)
install(FILES demo/FAXCFG.DAT demo/README.md ${demo_recordings}
        DESTINATION ${demo_destination})
install(PROGRAMS demo/run DESTINATION ${demo_destination})
install(FILES docs/waveloom-station.service
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/waveloom-fax/examples)

# The manual pages with the project's version, compressed as Debian keeps them.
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
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME waveloom-fax)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "WaveLoom Fax maintainers <maintainers@users.noreply.c-seed-63ba9027.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "radio-facsimile (weather fax) receiver")
set(CPACK_PACKAGE_DESCRIPTION
    "WaveLoom Fax receives weather charts by radio facsimile through a PK-232\n"
    "multi-mode data controller on a serial port, or from the audio of a sound\n"
    "card, an SDR program or a recording through its software fax controller.\n"
    "It saves each picture to a file, prints it and shows it on a PC-style\n"
    "screen in a window; waveloom-export turns saved pictures into PNG images.\n"
    "A controller simulator and a demo folder come with it.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
# The libraries the programs link, found by dpkg-shlibdeps with their versions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
