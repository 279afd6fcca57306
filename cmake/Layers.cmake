# One static library per folder, linked only to the layers below it:
#   platform, model  <-  config, image, hw  <-  engine  <-  ops  <-  app
#   platform, model  <-  config, hw  <-  calibrate (tolbrun-calibrate, beside app)
# tolbrun_layer(NAME DIR [sources...] DEPENDS libs...): the folder's *.cpp unless sources
# are given.
function(tolbrun_layer name dir)
  cmake_parse_arguments(LAYER "" "" "SOURCES;DEPENDS" ${ARGN})
  if(LAYER_SOURCES)
    set(sources ${LAYER_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${LAYER_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY TOLBRUN_LAYERS ${name})
endfunction()

# A link check per layer: every object of the library linked with only the libraries it
# names, so a call into a layer above fails the build.
function(tolbrun_layer_link_checks)
  get_property(layers GLOBAL PROPERTY TOLBRUN_LAYERS)
  set(main ${CMAKE_BINARY_DIR}/layer_check_main.cpp)
  file(WRITE ${main} "int main() { return 0; }\n")
  foreach(layer ${layers})
    add_executable(linkcheck_${layer} ${main})
    target_link_libraries(linkcheck_${layer} PRIVATE
      -Wl,--whole-archive $<TARGET_FILE:${layer}> -Wl,--no-whole-archive ${layer})
    add_dependencies(linkcheck_${layer} ${layer})
  endforeach()
endfunction()
