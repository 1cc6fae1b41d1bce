# The real program in an empty game folder, with SDL's dummy drivers.
add_test(NAME ProgramSmoke.EmptyFolderReportsMissingData
  COMMAND ${CMAKE_SOURCE_DIR}/tests/app/empty_folder_smoke.sh $<TARGET_FILE:velora03>)
set_tests_properties(ProgramSmoke.EmptyFolderReportsMissingData PROPERTIES
  ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy" TIMEOUT 60)
# The real program through a link in an empty folder writes its settings file with every key,
# and a second run keeps the lines put there by hand.
add_test(NAME ProgramSmoke.SettingsFileIsWrittenAndHandEditsAreKept
  COMMAND ${CMAKE_SOURCE_DIR}/tests/app/settings_file_smoke.sh $<TARGET_FILE:velora03>)
set_tests_properties(ProgramSmoke.SettingsFileIsWrittenAndHandEditsAreKept PROPERTIES
  ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy" TIMEOUT 60)
# The real program in a game folder whose start script has an unknown command on line 3.
add_test(NAME ProgramSmoke.CompileErrorInTheStartScriptIsReportedWithItsLine
  COMMAND ${CMAKE_SOURCE_DIR}/tests/app/compile_error_smoke.sh $<TARGET_FILE:velora03>
          $<TARGET_FILE:safpack>)
set_tests_properties(ProgramSmoke.CompileErrorInTheStartScriptIsReportedWithItsLine PROPERTIES
  ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy" TIMEOUT 60)
# One copy of the program runs at a time for a user: the programs of these tests take turns.
set_tests_properties(ProgramSmoke.EmptyFolderReportsMissingData
  ProgramSmoke.SettingsFileIsWrittenAndHandEditsAreKept
  ProgramSmoke.CompileErrorInTheStartScriptIsReportedWithItsLine
  PROPERTIES RESOURCE_LOCK velora03_single_instance)
# The real program on the demo game in a plain folder, one of more than 300 bytes of blanks
# and Japanese, and one with "café" and an emoji, each ended by SIGTERM, SIGINT or SIGHUP: it
# shuts down normally (exit 0, the settings and the system data written beside the link), stale
# temporaries of its own files are removed at the start, and Options reaches the argument reader.
add_test(NAME ProgramSmoke.QuitSignalsAndUnusualFoldersKeepSettingsAndProgress
  COMMAND ${CMAKE_SOURCE_DIR}/tests/app/quit_signals_smoke.sh $<TARGET_FILE:velora03>
          ${CMAKE_BINARY_DIR}/demo/game)
set_tests_properties(ProgramSmoke.QuitSignalsAndUnusualFoldersKeepSettingsAndProgress PROPERTIES
  ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy" TIMEOUT 180
  RESOURCE_LOCK velora03_single_instance)
# The real program on the demo game with settings files far out of range for every numeric key
# and one of 300 MB: each reaches the game, reads back within range, in bounded memory.
add_test(NAME ProgramSmoke.SettingsOutOfRangeOrHugeAreHeldAndBounded
  COMMAND ${CMAKE_SOURCE_DIR}/tests/app/settings_bounds_smoke.sh $<TARGET_FILE:velora03>
          ${CMAKE_BINARY_DIR}/demo/game)
# The real program on the demo game whose settings and system data cannot be replaced at the
# quit: the player is told, the run ends with 1 and both files stay byte for byte.
add_test(NAME ProgramSmoke.AQuitWhoseWritesFailSaysSoEndsWith1AndKeepsTheFiles
  COMMAND ${CMAKE_SOURCE_DIR}/tests/app/write_failure_smoke.sh $<TARGET_FILE:velora03>
          ${CMAKE_BINARY_DIR}/demo/game)
set_tests_properties(ProgramSmoke.SettingsOutOfRangeOrHugeAreHeldAndBounded
  ProgramSmoke.AQuitWhoseWritesFailSaysSoEndsWith1AndKeepsTheFiles PROPERTIES
  ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy" TIMEOUT 240
  RESOURCE_LOCK velora03_single_instance)
