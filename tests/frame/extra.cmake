# The menu command tests use the program's own menu and accelerator resources.
target_link_libraries(${VELORA_TARGET} PRIVATE velora_resources)
