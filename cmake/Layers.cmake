# One static library per folder, linked only to the layers below it:
#   platform, model  <-  config, image  <-  port  <-  board  <-  engine  <-  ops  <-  app
#   platform, model  <-  config, port, board  <-  calibrate (tolbrun-calibrate, beside app)
# tolbrun_layer(NAME DIR [SOURCES...] DEPENDS layers...): the folder's *.cpp unless sources
# are given. A layer compiles with an include root of its own that holds only its folder and
# the folders of the layers it depends on (directly or not), so an include of a header of a
# higher layer fails to compile as a call into it fails to link.
function(tolbrun_layer name dir)
  cmake_parse_arguments(LAYER "" "" "SOURCES;DEPENDS" ${ARGN})
  if(LAYER_SOURCES)
    set(sources ${LAYER_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${LAYER_DEPENDS})

  set(folders ${dir})
  foreach(lower ${LAYER_DEPENDS})
    get_property(lower_folders GLOBAL PROPERTY TOLBRUN_FOLDERS_${lower})
    list(APPEND folders ${lower_folders})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set_property(GLOBAL PROPERTY TOLBRUN_FOLDERS_${name} ${folders})
  set(root ${CMAKE_BINARY_DIR}/layer-include/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(folder ${folders})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${name} PRIVATE ${root})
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
