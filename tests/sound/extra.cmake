# The Ogg fixtures of the sound tests call libvorbis itself (vorbis_info_init and friends).
pkg_check_modules(VELORA_TEST_VORBIS REQUIRED IMPORTED_TARGET vorbis ogg)
target_link_libraries(${VELORA_TARGET} PRIVATE PkgConfig::VELORA_TEST_VORBIS)
