# The Windows package under Wine (scripts/windows --test): registered only where the toolchain
# cache of scripts/windows-toolchain is, and left out of the dev preset's tests, which stay
# Linux's; run it with `ctest --test-dir build/dev -L windows` once scripts/windows has made
# the installer.
execute_process(COMMAND bash -c "source '${PROJECT_SOURCE_DIR}/scripts/lib.sh' && windows_cache"
  OUTPUT_VARIABLE windows_cache OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(EXISTS ${windows_cache}/stamps/licences)
  qt_add_executable(e2e_windows e2e/e2e_windows.cpp)
  target_link_libraries(e2e_windows PRIVATE e2e_driver)
  zumparola_warnings(e2e_windows)
  add_test(NAME e2e_windows
    COMMAND ${as_user} ${PROJECT_SOURCE_DIR}/scripts/with-xvfb
      $<TARGET_FILE:e2e_windows>)
  set_tests_properties(e2e_windows PROPERTIES LABELS windows TIMEOUT 900 ENVIRONMENT
    "QT_QPA_PLATFORM=xcb;QT_ASSUME_STDERR_HAS_CONSOLE=1;ZUMPAROLA_WINDOWS_INSTALLER=${PROJECT_SOURCE_DIR}/build/windows/zumparola-${PROJECT_VERSION}-setup-x64.exe")
endif()
