# The real program in an empty game folder, with SDL's dummy drivers.
add_test(NAME ProgramSmoke.EmptyFolderReportsMissingData
  COMMAND ${CMAKE_SOURCE_DIR}/tests/main/app/empty_folder_smoke.sh $<TARGET_FILE:velora03>)
set_tests_properties(ProgramSmoke.EmptyFolderReportsMissingData PROPERTIES
  ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy" TIMEOUT 60)
