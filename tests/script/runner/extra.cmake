# The game run reads the script archive that the game start mounts.
target_link_libraries(${VELORA_TARGET} PRIVATE velora_app)
# The sound statement tests make their Ogg files with the sound tests' libvorbisenc helper.
pkg_check_modules(VELORA_RUNNER_TEST_VORBIS REQUIRED IMPORTED_TARGET vorbis ogg)
target_sources(${VELORA_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/sound/ogg_fixture.cpp)
target_link_libraries(${VELORA_TARGET} PRIVATE PkgConfig::VELORA_RUNNER_TEST_VORBIS
  PkgConfig::VORBISENC)
# The picture tests make their PNG and TIFF files with the resource tests' libpng and libtiff
# helpers.
target_sources(${VELORA_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/resource/picture_test_files.cpp)
target_link_libraries(${VELORA_TARGET} PRIVATE PkgConfig::PNG PkgConfig::TIFF)
# The whole-page text test writes the frame it checks as a PNG artefact.
target_link_libraries(${VELORA_TARGET} PRIVATE PkgConfig::PNG)
