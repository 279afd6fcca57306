# cmake -DSOURCE=dir -DVERSION=x.y.z -DOUT=file -P Version.cmake: writes OUT with the version
# and the commit the source tree is at, only when that changed (so nothing rebuilds else).
execute_process(COMMAND git -C ${SOURCE} describe --always --dirty --abbrev=7
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR commit STREQUAL "")
  set(commit "unknown")
endif()
set(text "// Written by cmake/Version.cmake at build time.\n#pragma once\n#define TOLBRUN_VERSION \"${VERSION}\"\n#define TOLBRUN_COMMIT \"${commit}\"\n")
set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
