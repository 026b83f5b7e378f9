# Random play, run only in the sanitizer build (scripts/test builds and runs it there).
if(ZUMPAROLA_SANITIZE)
  qt_add_executable(fuzz_play fuzz/fuzz_play.cpp fuzz/random_player.cpp fuzz/random_player.h)
  target_link_libraries(fuzz_play PRIVATE zumparola_test_support)
  zumparola_warnings(fuzz_play)
  add_dependencies(fuzz_play midi_files)
  add_test(NAME fuzz_play COMMAND fuzz_play --events 200000)
  set_tests_properties(fuzz_play PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_ASSUME_STDERR_HAS_CONSOLE=1;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
    TIMEOUT 900)
endif()
