# Packaging tests: an install into a scratch prefix, the validators on the
# installed files, the installed program started under Xvfb, and (only with
# ZUMPAROLA_DEB_TEST=1, since it installs and removes a package) the .deb round trip.
set(packaging_scripts ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(packaging_prefix ${CMAKE_CURRENT_BINARY_DIR}/packaging-prefix)
set(packaging_id example.bandadelcarotino.Zumparola)

add_test(NAME packaging_install
  COMMAND ${packaging_scripts}/install_tree.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${packaging_prefix})
set_tests_properties(packaging_install PROPERTIES FIXTURES_SETUP packaging_prefix)

add_test(NAME packaging_desktop_validate
  COMMAND desktop-file-validate ${packaging_prefix}/share/applications/${packaging_id}.desktop)
# Hints pass (the entry is deliberately in two main categories); warnings and errors fail.
set_tests_properties(packaging_desktop_validate PROPERTIES FAIL_REGULAR_EXPRESSION "error:|warning:")

add_test(NAME packaging_appstream_validate
  COMMAND appstreamcli validate --no-net ${packaging_prefix}/share/metainfo/${packaging_id}.metainfo.xml)

add_test(NAME packaging_run_installed
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-xvfb ${packaging_scripts}/run_installed.sh
    ${packaging_prefix}/games/zumparola ${packaging_prefix}/share/games/zumparola/Midi)
set_tests_properties(packaging_run_installed PROPERTIES TIMEOUT 300)

set_tests_properties(packaging_desktop_validate packaging_appstream_validate packaging_run_installed
  PROPERTIES FIXTURES_REQUIRED packaging_prefix)
set_tests_properties(packaging_install packaging_desktop_validate packaging_appstream_validate
  packaging_run_installed PROPERTIES LABELS packaging)

add_test(NAME packaging_deb
  COMMAND ${packaging_scripts}/deb_roundtrip.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
set_tests_properties(packaging_deb PROPERTIES
  LABELS deb SKIP_RETURN_CODE 77 RUN_SERIAL ON TIMEOUT 1800)
