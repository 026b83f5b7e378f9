# Random play, run only in the sanitizer build (scripts/test builds and runs it there).
if(ZUMPAROLA_SANITIZE)
  qt_add_executable(fuzz_play fuzz/fuzz_play.cpp fuzz/random_player.cpp fuzz/random_player.h)
  target_link_libraries(fuzz_play PRIVATE zumparola_test_support)
  zumparola_warnings(fuzz_play)
  add_dependencies(fuzz_play midi_files)
  add_test(NAME fuzz_play COMMAND ${as_user} $<TARGET_FILE:fuzz_play> --events 200000)
  set_tests_properties(fuzz_play PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_ASSUME_STDERR_HAS_CONSOLE=1;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
    TIMEOUT 900)
endif()

# libFuzzer over the tune reader and the renderer's plan, built by clang in the "fuzz" preset
# (scripts/test runs it for a minute). It starts from our tunes and the files that once broke
# the player; what it finds lands in tests/fuzz-tunes/ of the build tree.
option(ZUMPAROLA_FUZZ "Build the libFuzzer target over the tune files (needs clang)" OFF)
if(ZUMPAROLA_FUZZ)
  set(fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_executable(fuzz_tunes fuzz/fuzz_tunes.cpp
    ${PROJECT_SOURCE_DIR}/sound/smffile.cpp ${PROJECT_SOURCE_DIR}/sound/tunepcm.cpp
    ${PROJECT_SOURCE_DIR}/sound/tunerenderer.cpp ${PROJECT_SOURCE_DIR}/sound/soundlog.cpp)
  target_include_directories(fuzz_tunes PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(fuzz_tunes PRIVATE ${fuzz_flags})
  target_link_options(fuzz_tunes PRIVATE ${fuzz_flags})
  target_link_libraries(fuzz_tunes PRIVATE Qt6::Core PkgConfig::FLUIDSYNTH)
  zumparola_warnings(fuzz_tunes)

  add_executable(fuzz_seeds fuzz/fuzz_seeds.cpp support/fixture_midi.cpp support/fixture_midi.h)
  target_include_directories(fuzz_seeds PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(fuzz_seeds PRIVATE Qt6::Core)
  zumparola_warnings(fuzz_seeds)

  set(fuzz_dir ${CMAKE_CURRENT_BINARY_DIR}/fuzz-tunes)
  set(fuzz_tune_files)
  foreach(midi_name IN LISTS midi_names)
    list(APPEND fuzz_tune_files ${ZUMPAROLA_MIDI_SOURCE}/${midi_name})
  endforeach()
  add_test(NAME fuzz_tunes_seeds COMMAND fuzz_seeds ${fuzz_dir}/seeds ${fuzz_tune_files})
  set_tests_properties(fuzz_tunes_seeds PROPERTIES FIXTURES_SETUP fuzz_seeds)
  add_test(NAME fuzz_tunes COMMAND fuzz_tunes -max_total_time=60 -timeout=10 -rss_limit_mb=2048
    -artifact_prefix=${fuzz_dir}/ ${fuzz_dir}/corpus ${fuzz_dir}/seeds)
  set_tests_properties(fuzz_tunes PROPERTIES
    FIXTURES_REQUIRED fuzz_seeds
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
    TIMEOUT 300)
endif()
