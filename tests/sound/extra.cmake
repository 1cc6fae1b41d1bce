# The Ogg fixtures of the sound tests encode with the demo generator's Ogg Vorbis encoder.
target_link_libraries(${VELORA_TARGET} PRIVATE velora_ogg_vorbis_encoder)
