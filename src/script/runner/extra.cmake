# The game run calls the title screen and the save data of the game screens, which build on the
# runner in turn: the two libraries link each other.
target_link_libraries(${VELORA_TARGET} PUBLIC velora_script_screens)
