# tst_tunes runs make_tunes and compares what it writes with the committed MIDI files.
add_dependencies(tst_tunes make_tunes)
target_compile_definitions(tst_tunes PRIVATE MAKE_TUNES_PATH="$<TARGET_FILE:make_tunes>")
