# velora_library(name dir deps...): a static library from every .cpp/.c directly in dir.
# A file "extra.cmake" in dir, when present, is included with VELORA_TARGET set to the
# target's name (generated sources, extra flags).
function(velora_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "program_main\\.cpp$")
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARGN})
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/extra.cmake)
    set(VELORA_TARGET ${name})
    include(${CMAKE_SOURCE_DIR}/${dir}/extra.cmake)
  endif()
endfunction()

# Dear ImGui's SDL and SDL_Renderer backends are shipped as sources by Debian.
function(velora_imgui_backend target)
  set(dir /usr/share/doc/libimgui-dev/examples/backends)
  pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
  target_sources(${target} PRIVATE ${dir}/imgui_impl_sdl.cpp ${dir}/imgui_impl_sdlrenderer.cpp)
  set_source_files_properties(${dir}/imgui_impl_sdl.cpp ${dir}/imgui_impl_sdlrenderer.cpp
    PROPERTIES COMPILE_OPTIONS "-w")
  target_include_directories(${target} PUBLIC /usr/include/imgui /usr/include/imgui/backends)
  target_link_libraries(${target} PUBLIC PkgConfig::IMGUI)
endfunction()

# velora_test(name dir libs...): one GoogleTest executable from every .cpp in tests/dir.
function(velora_test name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE VELORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  if(EXISTS ${CMAKE_SOURCE_DIR}/tests/${dir}/extra.cmake)
    set(VELORA_TARGET ${name})
    include(${CMAKE_SOURCE_DIR}/tests/${dir}/extra.cmake)
  endif()
endfunction()
