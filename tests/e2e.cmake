# The game in a real X server: a private Xvfb, input only through xdotool, the pointer
# and window properties read from the server.
find_package(X11 REQUIRED)
add_library(e2e_driver STATIC e2e/xdriver.cpp e2e/xdriver.h)
target_link_libraries(e2e_driver PUBLIC zumparola_test_support PRIVATE X11::X11 X11::Xfixes)
zumparola_warnings(e2e_driver)

# One test program on the driver, run in a private Xvfb: x_server_test(NAME TIMEOUT ENVIRONMENT)
function(x_server_test name timeout environment)
  qt_add_executable(${name} e2e/${name}.cpp)
  target_link_libraries(${name} PRIVATE e2e_driver)
  zumparola_warnings(${name})
  add_dependencies(${name} midi_files)
  add_test(NAME ${name} COMMAND ${as_user} ${PROJECT_SOURCE_DIR}/scripts/with-xvfb $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${timeout})
endfunction()

x_server_test(e2e_game 180 "QT_QPA_PLATFORM=xcb;QT_ASSUME_STDERR_HAS_CONSOLE=1")

# Classroom mode on a 1920 × 1080 screen, plain and at the desktop scale factors 1.5 and 2.
qt_add_executable(e2e_classroom e2e/e2e_classroom.cpp)
target_link_libraries(e2e_classroom PRIVATE e2e_driver)
zumparola_warnings(e2e_classroom)
foreach(scale IN ITEMS 1 1.5 2)
  add_test(NAME e2e_classroom_scale${scale}
    COMMAND ${as_user} ${PROJECT_SOURCE_DIR}/scripts/with-xvfb --screen 1920x1080 $<TARGET_FILE:e2e_classroom>)
  set_tests_properties(e2e_classroom_scale${scale} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_ASSUME_STDERR_HAS_CONSOLE=1;QT_SCALE_FACTOR=${scale}"
    TIMEOUT 240)
endforeach()

add_test(NAME e2e_fullscreen_start
  COMMAND ${as_user} ${PROJECT_SOURCE_DIR}/scripts/with-xvfb --screen 1920x1080
    ${CMAKE_CURRENT_SOURCE_DIR}/e2e/fullscreen_start.sh $<TARGET_FILE:zumparola>)
set_tests_properties(e2e_fullscreen_start PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" TIMEOUT 60)

# The desktop's view of the windows in X: the icon and the class of the desktop entry.
x_server_test(e2e_desktop 120 "QT_QPA_PLATFORM=xcb;QT_ASSUME_STDERR_HAS_CONSOLE=1")

# The window system the game picks where X, Wayland or both are offered: Xvfb outside,
# a headless weston started by the test.
x_server_test(e2e_platform 300 "QT_ASSUME_STDERR_HAS_CONSOLE=1")
target_compile_definitions(e2e_platform PRIVATE ZUMPAROLA_PROGRAM="$<TARGET_FILE:zumparola>")
add_dependencies(e2e_platform zumparola)

# The real program's help and usage errors where no display is reachable.
qt_add_executable(e2e_command_line e2e/e2e_command_line.cpp)
target_link_libraries(e2e_command_line PRIVATE Qt6::Test)
target_compile_definitions(e2e_command_line PRIVATE ZUMPAROLA_PROGRAM="$<TARGET_FILE:zumparola>")
zumparola_warnings(e2e_command_line)
add_dependencies(e2e_command_line zumparola)
add_test(NAME e2e_command_line COMMAND ${as_user} $<TARGET_FILE:e2e_command_line>)
set_tests_properties(e2e_command_line PROPERTIES TIMEOUT 120)
