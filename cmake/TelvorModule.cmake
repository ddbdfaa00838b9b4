# telvor_module(NAME [LINKS ...] [EXCLUDE ...]): a static library of every
# .cpp under the calling folder, linking exactly the libraries it builds on.
#
# Each library also gets a layer check: its objects linked on their own into
# a shared object with --no-undefined, against LINKS and nothing else. A
# library that calls into a layer above it (one it does not link) fails
# there, at build time, instead of being rescued by the program's final link.
function(telvor_module name)
  cmake_parse_arguments(ARG "" "" "LINKS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(NOT sources)
    # A folder whose part has no code yet: a name to link, nothing more.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  telvor_layer_check(${name})
endfunction()

# telvor_layer_check(NAME): the check described above, for a static library
# made some other way.
function(telvor_layer_check name)
  add_library(${name}_layer_check SHARED ${PROJECT_SOURCE_DIR}/cmake/layer_check.cpp)
  target_link_libraries(${name}_layer_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
  target_link_options(${name}_layer_check PRIVATE -Wl,--no-undefined)
  set_target_properties(${name}_layer_check PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer_check)
endfunction()
