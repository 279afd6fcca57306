# Install rules and packages: a Debian package on Linux, a zip from the Windows cross build.
#   cmake --build <dir> --target package     (or: cd <dir> && cpack)
# Files that need converting are made at configure time into <dir>/packaging and made again
# when their source changes.
set(pkg_source ${CMAKE_SOURCE_DIR}/packaging)
set(pkg_staged ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${pkg_staged})
set(pkg_examples
  ${CMAKE_SOURCE_DIR}/examples/blink84.asm ${CMAKE_SOURCE_DIR}/examples/blink84.hex
  ${CMAKE_SOURCE_DIR}/examples/blink675.asm ${CMAKE_SOURCE_DIR}/examples/blink675.hex
  ${CMAKE_SOURCE_DIR}/examples/blink452.asm ${CMAKE_SOURCE_DIR}/examples/blink452.hex)

# tolbrun_staged_text(<source> <staged name> [<from> <to>]...): the source with the texts
# replaced, into the staging directory. file(READ) drops carriage returns, and a ';' in a text splits it: lines end in \n, texts
# are parts of one line.
function(tolbrun_staged_text source name)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs from to)
    string(REPLACE "${from}" "${to}" text "${text}")
  endwhile()
  file(WRITE ${pkg_staged}/${name} "${text}")
endfunction()

include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME tolbrun)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the tolbrun developers")
set(TOLBRUN_PACKAGE_MAINTAINER "tolbrun maintainers <maintainers@tolbrun.invalid>"
    CACHE STRING "Maintainer of the Debian package")
set(CPACK_PACKAGE_CONTACT ${TOLBRUN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "programmer for PIC microcontrollers on a parallel-port board")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "tolbrun writes, verifies (also over a range of supply voltages), erases,\n"
  "dumps and inspects PIC microcontrollers of the 14-bit-core families and of\n"
  "the PIC18 family, from Intel HEX files, through a small bit-banged\n"
  "programmer board at the PC's parallel port.\n"
  "\n"
  "A simulated board comes with it: tolbrun-demo writes and verifies an\n"
  "example program without any hardware.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME tolbrun-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME tolbrun-${PROJECT_VERSION}-win32)
  endif()
  tolbrun_staged_text(${CMAKE_SOURCE_DIR}/README.md README.txt "\r\n" "\n" "\n" "\r\n")
  # The simulated board's settings, its library named from tolbrun.exe's folder, with the
  # advice for Windows.
  tolbrun_staged_text(${CMAKE_SOURCE_DIR}/examples/fenwax.cfg sim-fenwax.cfg
    "library:libsimboard.so" "library:sim\\WINIO.dll"
    "(libsimboard.so, see simboard.cfg)" "(sim\\WINIO.dll, see sim\\simboard.cfg)"
    "folder, or ppdev or ppdev:/dev/parportN (Linux), direct"
    "folder of tolbrun.exe, or inpout, inpout:PATH, direct (9x/ME)"
    "For a real board: access=ppdev, port= its address, and vddvar= the"
    "For a real board: your own fenwax.cfg back (sim\\README.txt), with"
    "values the calibration program measured for that board."
    "access=inpout, port= its address and the vddvar= tolbrun-calibrate measured."
    "\n" "\r\n")

  install(TARGETS tolbrun RUNTIME DESTINATION .)
  if(TARGET tolbrun-calibrate)
    install(TARGETS tolbrun-calibrate RUNTIME DESTINATION .)
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/examples/pic.cfg ${pkg_source}/fenwax.cfg
                ${pkg_staged}/README.txt DESTINATION .)
  install(FILES ${pkg_examples} DESTINATION examples)
  install(TARGETS simboard RUNTIME DESTINATION sim)
  install(FILES ${CMAKE_SOURCE_DIR}/examples/simboard.cfg DESTINATION sim)
  install(FILES ${pkg_staged}/sim-fenwax.cfg DESTINATION sim RENAME fenwax.cfg)
  install(FILES ${pkg_source}/windows/sim-README.txt DESTINATION sim RENAME README.txt)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Loaded at run time for access=ftdi only.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS libftdi1-2)
  file(WRITE ${pkg_staged}/conffiles "/etc/tolbrun/pic.cfg\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${pkg_staged}/conffiles ${pkg_source}/postinst ${pkg_source}/postrm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

  # Every destination is relative to the prefix given at install time. The real programs in
  # PREFIX/lib/tolbrun (the package's own directory, as the programs expect it), links to
  # them in bin.
  set(libdir lib/tolbrun)
  set(programs tolbrun)
  if(TARGET tolbrun-calibrate)
    list(APPEND programs tolbrun-calibrate)
  endif()
  install(TARGETS ${programs} RUNTIME DESTINATION ${libdir})
  file(MAKE_DIRECTORY ${pkg_staged}/bin)
  foreach(link ${programs} sim/tolbrun-demo)
    get_filename_component(name ${link} NAME)
    file(CREATE_LINK ../${libdir}/${link} ${pkg_staged}/bin/${name} SYMBOLIC)
    install(FILES ${pkg_staged}/bin/${name} DESTINATION ${CMAKE_INSTALL_BINDIR})
  endforeach()
  # pic.cfg into the system configuration directory of the prefix the install is given, as
  # GNUInstallDirs names it: /etc/tolbrun for /usr (the package), else PREFIX/etc/tolbrun.
  install(CODE "set(tolbrun_pic_cfg \"${CMAKE_SOURCE_DIR}/examples/pic.cfg\")")
  install(CODE [[
    if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
      set(tolbrun_etc /etc/tolbrun)
    else()
      set(tolbrun_etc "${CMAKE_INSTALL_PREFIX}/etc/tolbrun")
    endif()
    file(INSTALL "${tolbrun_pic_cfg}" DESTINATION "${tolbrun_etc}")
  ]])

  # The simulated board and everything its demo needs.
  install(TARGETS simboard LIBRARY DESTINATION ${libdir}/sim PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  install(PROGRAMS ${pkg_source}/tolbrun-demo DESTINATION ${libdir}/sim)
  install(FILES ${CMAKE_SOURCE_DIR}/examples/fenwax.cfg ${CMAKE_SOURCE_DIR}/examples/pic.cfg
                ${CMAKE_SOURCE_DIR}/examples/simboard.cfg ${CMAKE_SOURCE_DIR}/examples/blink84.hex
          DESTINATION ${libdir}/sim)

  install(FILES ${pkg_source}/60-tolbrun-parport.rules DESTINATION lib/udev/rules.d)
  install(FILES ${CMAKE_SOURCE_DIR}/completion/tolbrun DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
  if(TARGET tolbrun-calibrate)
    file(CREATE_LINK tolbrun ${pkg_staged}/tolbrun-calibrate-completion SYMBOLIC)
    install(FILES ${pkg_staged}/tolbrun-calibrate-completion
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME tolbrun-calibrate)
  endif()

  # Manual pages and the changelog, compressed as Debian wants them.
  set(pages tolbrun tolbrun-demo)
  if(TARGET tolbrun-calibrate)
    list(APPEND pages tolbrun-calibrate)
  endif()
  set(gzipped)
  foreach(page ${pages})
    list(APPEND gzipped ${CMAKE_SOURCE_DIR}/man/${page}.1 man/${page}.1.gz)
  endforeach()
  list(APPEND gzipped ${pkg_source}/changelog changelog.gz)
  while(gzipped)
    list(POP_FRONT gzipped source name)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    get_filename_component(dir ${pkg_staged}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    execute_process(COMMAND gzip -9nc ${source} OUTPUT_FILE ${pkg_staged}/${name}
                    COMMAND_ERROR_IS_FATAL ANY)
  endwhile()
  foreach(page ${pages})
    install(FILES ${pkg_staged}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()

  set(docdir ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${pkg_source}/copyright ${pkg_staged}/changelog.gz
          DESTINATION ${docdir})
  install(FILES ${pkg_examples} ${pkg_source}/fenwax.cfg DESTINATION ${docdir}/examples)
endif()

include(CPack)
