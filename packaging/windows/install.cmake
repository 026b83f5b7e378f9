# The Windows program and the folder it runs from (scripts/windows makes the installer and
# the zip of that folder). Everything lies beside the executable:
#   zumparola.exe, qt.conf                     the program, and where Qt finds its parts
#   Midi/*.mid                                 the tunes
#   TimGM6mb.sf2                               the soundfont
#   Qt6*.dll, libfluidsynth-3.dll, lib*.dll    Qt, FluidSynth and the MinGW runtime
#   platforms/ styles/ imageformats/ iconengines/   Qt's plugins
#   translations/qtbase_it.qm                  Qt's own texts in Italian
#   licenze/                                   the licences, and where the sources are

# A program of the Windows subsystem: no console window opens with it.
set_target_properties(zumparola PROPERTIES WIN32_EXECUTABLE ON)
set(ZUMPAROLA_WINDOWS_ICON ${CMAKE_CURRENT_LIST_DIR}/zumparola.ico)
configure_file(${CMAKE_CURRENT_LIST_DIR}/zumparola.rc.in ${CMAKE_BINARY_DIR}/zumparola.rc @ONLY)
target_sources(zumparola PRIVATE ${CMAKE_BINARY_DIR}/zumparola.rc)

# The libraries of the toolchain cache, and Debian's files that travel with the program.
set(ZUMPAROLA_WINDOWS_CACHE "" CACHE PATH "The cache scripts/windows-toolchain built (its licences)")
set(ZUMPAROLA_SOUNDFONT /usr/share/sounds/sf2/TimGM6mb.sf2 CACHE FILEPATH "The soundfont the package carries")
set(ZUMPAROLA_QT_TRANSLATION /usr/share/qt6/translations/qtbase_it.qm CACHE FILEPATH "Qt's own texts in Italian")
foreach(file IN ITEMS ${ZUMPAROLA_SOUNDFONT} ${ZUMPAROLA_QT_TRANSLATION} ${ZUMPAROLA_WINDOWS_CACHE}/licences)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "The Windows package needs ${file}: run scripts/windows, which installs and builds it")
  endif()
endforeach()

# The MinGW runtime the compiler links every program and library against.
set(runtime_dlls)
foreach(name IN ITEMS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT IS_ABSOLUTE ${path} OR NOT EXISTS ${path})
    message(FATAL_ERROR "The compiler does not know its runtime library ${name}")
  endif()
  list(APPEND runtime_dlls ${path})
endforeach()

install(TARGETS zumparola RUNTIME DESTINATION .)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/qt.conf ${ZUMPAROLA_SOUNDFONT} ${runtime_dlls}
  $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets> $<TARGET_FILE:Qt6::Svg>
  $<TARGET_FILE:Qt6::Concurrent> $<TARGET_FILE:FluidSynth::libfluidsynth>
  DESTINATION .)
install(DIRECTORY ${ZUMPAROLA_MIDI_SOURCE}/ DESTINATION Midi FILES_MATCHING PATTERN "*.mid")

# Qt's plugins, each in the folder Qt looks in: plugin target, folder.
set(qt_plugins
  Qt6::QWindowsIntegrationPlugin platforms
  Qt6::QWindowsVistaStylePlugin styles
  Qt6::QSvgPlugin imageformats
  Qt6::QSvgIconPlugin iconengines)
while(qt_plugins)
  list(POP_FRONT qt_plugins plugin folder)
  install(FILES $<TARGET_FILE:${plugin}> DESTINATION ${folder})
endwhile()
install(FILES ${ZUMPAROLA_QT_TRANSLATION} DESTINATION translations)

# The licences: the game's, and those of every library and file the package carries.
install(DIRECTORY ${ZUMPAROLA_WINDOWS_CACHE}/licences/ DESTINATION licenze)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/LEGGIMI-licenze.txt DESTINATION licenze)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright /usr/share/common-licenses/GPL-3
  DESTINATION licenze/zumparola)
install(FILES /usr/share/doc/timgm6mb-soundfont/copyright /usr/share/common-licenses/GPL-2
  DESTINATION licenze/TimGM6mb)
install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright DESTINATION licenze/mingw-w64-gcc)
install(FILES /usr/share/doc/mingw-w64-common/copyright DESTINATION licenze/mingw-w64)
