# cellora_core_library(NAME DIR [DEPS ...])
# One static library per core folder; sources are every .cpp directly in DIR
# (and in DIR's sub-folders when RECURSE is given).
function(cellora_core_library name dir)
  cmake_parse_arguments(ARG "RECURSE" "" "DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  else()
    file(GLOB srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  endif()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src/core")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src/core")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# cellora_test(NAME DIR LIBS...) — one GoogleTest binary from every .cpp under DIR.
function(cellora_test name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    CELLORA_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    CELLORA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${name}")
endfunction()
