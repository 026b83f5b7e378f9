# The game in a real X server: a private Xvfb, input only through xdotool, the pointer
# and window properties read from the server.
find_package(X11 REQUIRED)
add_library(e2e_driver STATIC e2e/xdriver.cpp e2e/xdriver.h)
target_link_libraries(e2e_driver PUBLIC zumparola_test_support PRIVATE X11::X11 X11::Xfixes)
zumparola_warnings(e2e_driver)

qt_add_executable(e2e_game e2e/e2e_game.cpp)
target_link_libraries(e2e_game PRIVATE e2e_driver)
zumparola_warnings(e2e_game)
add_dependencies(e2e_game midi_files)
add_test(NAME e2e_game COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-xvfb $<TARGET_FILE:e2e_game>)
set_tests_properties(e2e_game PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_ASSUME_STDERR_HAS_CONSOLE=1"
  TIMEOUT 180)

# Classroom mode on a 1920 × 1080 screen, plain and at the desktop scale factors 1.5 and 2.
qt_add_executable(e2e_classroom e2e/e2e_classroom.cpp)
target_link_libraries(e2e_classroom PRIVATE e2e_driver)
zumparola_warnings(e2e_classroom)
foreach(scale IN ITEMS 1 1.5 2)
  add_test(NAME e2e_classroom_scale${scale}
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-xvfb --screen 1920x1080 $<TARGET_FILE:e2e_classroom>)
  set_tests_properties(e2e_classroom_scale${scale} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_ASSUME_STDERR_HAS_CONSOLE=1;QT_SCALE_FACTOR=${scale}"
    TIMEOUT 240)
endforeach()

add_test(NAME e2e_fullscreen_start
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-xvfb --screen 1920x1080
    ${CMAKE_CURRENT_SOURCE_DIR}/e2e/fullscreen_start.sh $<TARGET_FILE:zumparola>)
set_tests_properties(e2e_fullscreen_start PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" TIMEOUT 60)

# The desktop's view of the windows in X: the icon and the class of the desktop entry.
qt_add_executable(e2e_desktop e2e/e2e_desktop.cpp)
target_link_libraries(e2e_desktop PRIVATE e2e_driver)
zumparola_warnings(e2e_desktop)
add_dependencies(e2e_desktop midi_files)
add_test(NAME e2e_desktop COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-xvfb $<TARGET_FILE:e2e_desktop>)
set_tests_properties(e2e_desktop PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_ASSUME_STDERR_HAS_CONSOLE=1"
  TIMEOUT 120)

# The window system the game picks where X, Wayland or both are offered: Xvfb outside,
# a headless weston started by the test.
qt_add_executable(e2e_platform e2e/e2e_platform.cpp)
target_link_libraries(e2e_platform PRIVATE e2e_driver)
target_compile_definitions(e2e_platform PRIVATE ZUMPAROLA_PROGRAM="$<TARGET_FILE:zumparola>")
zumparola_warnings(e2e_platform)
add_dependencies(e2e_platform midi_files zumparola)
add_test(NAME e2e_platform COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-xvfb $<TARGET_FILE:e2e_platform>)
set_tests_properties(e2e_platform PROPERTIES
  ENVIRONMENT "QT_ASSUME_STDERR_HAS_CONSOLE=1"
  TIMEOUT 300)

# The real program's help and usage errors where no display is reachable.
qt_add_executable(e2e_command_line e2e/e2e_command_line.cpp)
target_link_libraries(e2e_command_line PRIVATE Qt6::Test)
target_compile_definitions(e2e_command_line PRIVATE ZUMPAROLA_PROGRAM="$<TARGET_FILE:zumparola>")
zumparola_warnings(e2e_command_line)
add_dependencies(e2e_command_line zumparola)
add_test(NAME e2e_command_line COMMAND e2e_command_line)
set_tests_properties(e2e_command_line PROPERTIES TIMEOUT 120)
