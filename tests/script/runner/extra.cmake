# The game run reads the script archive that the game start mounts.
target_link_libraries(${VELORA_TARGET} PRIVATE velora_app)
