# Installation and the Debian package.
#
# The layout follows Debian's convention for games, with destinations relative
# to the prefix only:
#   games/zumparola                                   the program
#   share/games/zumparola/Midi/*.mid                  the tunes (found relative to the program)
#   share/applications/<app id>.desktop               the desktop entry
#   share/icons/hicolor/scalable/apps/<app id>.svg    the icon
#   share/metainfo/<app id>.metainfo.xml              the AppStream metadata
#   share/man/man6/zumparola.6.gz                     the manual page
#   share/man/it/man6/zumparola.6.gz                  the Italian manual page
#   share/doc/zumparola/copyright                     the copyright note

include(GNUInstallDirs)

set(ZUMPAROLA_INSTALL_GAMESDIR games)
set(ZUMPAROLA_INSTALL_GAMEDATADIR ${CMAKE_INSTALL_DATAROOTDIR}/games/zumparola)
set(ZUMPAROLA_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

# "cmake --install" and cpack need only the program and its manual page, not
# every test and tool of the build tree.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Debian wants manual pages compressed, with no time stamp in the archive.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(ZUMPAROLA_MANPAGES)
# Compresses the page `source` of the packaging folder and installs it in `section_dir` of
# the manual folder ("man6", "it/man6").
function(zumparola_manpage source section_dir)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${section_dir}/zumparola.6.gz)
  get_filename_component(page_dir ${page} DIRECTORY)
  file(MAKE_DIRECTORY ${page_dir})
  add_custom_command(OUTPUT ${page}
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${ZUMPAROLA_PACKAGING_DIR}/${source} > ${page}
    DEPENDS ${ZUMPAROLA_PACKAGING_DIR}/${source}
    VERBATIM)
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/${section_dir})
  set(ZUMPAROLA_MANPAGES ${ZUMPAROLA_MANPAGES} ${page} PARENT_SCOPE)
endfunction()
zumparola_manpage(zumparola.6 man6)
zumparola_manpage(zumparola.it.6 it/man6)
add_custom_target(zumparola_manpage ALL DEPENDS ${ZUMPAROLA_MANPAGES})
add_dependencies(zumparola zumparola_manpage)

# The program needs only the system's libraries: no run path in the installed binary.
set_target_properties(zumparola PROPERTIES INSTALL_RPATH "")
install(TARGETS zumparola RUNTIME DESTINATION ${ZUMPAROLA_INSTALL_GAMESDIR})
install(DIRECTORY ${ZUMPAROLA_MIDI_SOURCE}/
  DESTINATION ${ZUMPAROLA_INSTALL_GAMEDATADIR}/Midi
  FILES_MATCHING PATTERN "*.mid")
install(FILES ${ZUMPAROLA_PACKAGING_DIR}/${ZUMPAROLA_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${ZUMPAROLA_PACKAGING_DIR}/icons/${ZUMPAROLA_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
install(FILES ${ZUMPAROLA_PACKAGING_DIR}/${ZUMPAROLA_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${ZUMPAROLA_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: library dependencies come from the binary (shlibdeps);
# the soundfont, the fonts, Qt's translations and its Wayland plugin are read at run
# time and are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zumparola)
set(CPACK_PACKAGE_VENDOR "Banda del Carotino")
set(CPACK_PACKAGE_CONTACT "Banda del Carotino <info@bandadelcarotino.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "multiplication tables game for two children")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Banda del Carotino <info@bandadelcarotino.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://bandadelcarotino.example/zumparola")
set(CPACK_PACKAGE_DESCRIPTION
  "ZUMPAROLA helps primary-school children learn the multiplication tables by
heart. Two players share one screen, one mouse and one keyboard: six carrots
hide in a field of numbered rows and columns, and a player who finds one
types the product of its row and column numbers. A right answer uncovers the
carrot and marks it with the player's colour. The texts are Italian.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's Italian texts, its Wayland platform and its SVG icon engine (a package of its
# own from Debian 13 on, inside libqt6svg6 before) are read at run time too.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "timgm6mb-soundfont, fonts-dejavu-core, fonts-liberation2, fonts-wine, qt6-translations-l10n, qt6-wayland, qt6-svg-plugins | libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
