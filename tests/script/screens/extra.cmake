# The game runner reads the script archive and the interface sheet that the game start owns.
target_link_libraries(${VELORA_TARGET} PRIVATE velora_app)
