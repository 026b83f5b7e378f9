# The game in a real X server: a private Xvfb, input only through xdotool.
qt_add_executable(e2e_game e2e/e2e_game.cpp e2e/xdriver.cpp e2e/xdriver.h)
target_link_libraries(e2e_game PRIVATE zumparola_test_support)
zumparola_warnings(e2e_game)
add_dependencies(e2e_game midi_files)
add_test(NAME e2e_game COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-xvfb $<TARGET_FILE:e2e_game>)
set_tests_properties(e2e_game PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_ASSUME_STDERR_HAS_CONSOLE=1"
  TIMEOUT 180)
