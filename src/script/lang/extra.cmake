# The scenario grammar: bison turns grammar.y into the parser, generated in the build tree.
find_package(BISON 3.6 REQUIRED)
set(_velora_grammar_dir ${CMAKE_BINARY_DIR}/generated/script/lang)
file(MAKE_DIRECTORY ${_velora_grammar_dir})
bison_target(VeloraScriptGrammar ${CMAKE_CURRENT_LIST_DIR}/grammar.y
  ${_velora_grammar_dir}/grammar.cpp
  DEFINES_FILE ${_velora_grammar_dir}/grammar.hpp
  COMPILE_FLAGS "-Wall")
target_sources(${VELORA_TARGET} PRIVATE ${BISON_VeloraScriptGrammar_OUTPUTS})
target_include_directories(${VELORA_TARGET} PRIVATE ${_velora_grammar_dir})
