# Shared helpers for the project's targets: warnings, sanitizers, globbed libraries and
# test programs. Each folder owns its own sources; adding a file needs no CMake edit.

if(POMARIA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

function(pomaria_warnings target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wpedantic -Wno-missing-field-initializers)
  # GCC 12 at -O3 reports impossible overlaps inside std::string's own copies (GCC bug 105329);
  # the warning says nothing about our code there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(POMARIA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# pomaria_library(<name> ALIAS <alias> DIRS <dir>... [PUBLIC_INCLUDE <dir>...]
#                 [INSTALL_INCLUDE <dir under the prefix>] [LINK <lib>...])
# Builds a static library from every .cpp below the given folders; an interface library
# while there are none yet.
function(pomaria_library name)
  cmake_parse_arguments(ARG "" "ALIAS;EXPORT_NAME;INSTALL_INCLUDE" "DIRS;PUBLIC_INCLUDE;LINK" ${ARGN})
  if(NOT ARG_INSTALL_INCLUDE)
    set(ARG_INSTALL_INCLUDE include)
  endif()
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
    list(APPEND sources ${found})
  endforeach()
  set(includes)
  foreach(dir IN LISTS ARG_PUBLIC_INCLUDE)
    list(APPEND includes "$<BUILD_INTERFACE:${dir}>")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${includes} "$<INSTALL_INTERFACE:${ARG_INSTALL_INCLUDE}>")
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
    pomaria_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${includes} "$<INSTALL_INTERFACE:${ARG_INSTALL_INCLUDE}>")
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
  endif()
  if(ARG_EXPORT_NAME)
    set_target_properties(${name} PROPERTIES EXPORT_NAME ${ARG_EXPORT_NAME})
  endif()
  if(ARG_ALIAS)
    add_library(${ARG_ALIAS} ALIAS ${name})
  endif()
endfunction()

# pomaria_test(<name> DIRS <dir>... LINK <lib>...)
# One test program from every .cpp below the folders, registered test by test with CTest.
function(pomaria_test name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINK" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
  # Shared test helpers live in tests/support/.
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
  target_compile_definitions(${name} PRIVATE
    POMARIA_SAMPLES_DIR="${POMARIA_SAMPLES_DIR}"
    POMARIA_RESOURCE_DIR="${POMARIA_RESOURCE_DIR}"
    POMARIA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    POMARIA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  pomaria_warnings(${name})
  # Cases of parameterised tests are named by their generators; the values stay out of the
  # names, which would hold raw memory bytes.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 600)
endfunction()
