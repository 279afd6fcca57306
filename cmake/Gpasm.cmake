# tolbrun_assemble(<out-var> <asm-file>...): assembles PIC sources with gpasm into
# ${CMAKE_BINARY_DIR}/fixtures/<name>.hex and appends the HEX paths to <out-var>.
find_program(GPASM gpasm)
function(tolbrun_assemble out)
  set(hexes ${${out}})
  foreach(src ${ARGN})
    get_filename_component(name ${src} NAME_WE)
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(dir ${abs} DIRECTORY)
    file(GLOB includes ${dir}/*.inc)
    set(hex ${CMAKE_BINARY_DIR}/fixtures/${name}.hex)
    add_custom_command(OUTPUT ${hex}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fixtures
      COMMAND ${GPASM} -q -I ${dir} -o ${hex} ${abs}
      DEPENDS ${abs} ${includes}
      COMMENT "gpasm ${name}.asm")
    list(APPEND hexes ${hex})
  endforeach()
  set(${out} ${hexes} PARENT_SCOPE)
endfunction()
