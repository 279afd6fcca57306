# Shared part of the mingw-w64 toolchain files; TOLBRUN_MINGW_TRIPLE names the target.
set(CMAKE_C_COMPILER ${TOLBRUN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLBRUN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLBRUN_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TOLBRUN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Neither GoogleTest nor the benchmarks exist for the target: the Windows binary is
# tested end to end from the host.
set(TOLBRUN_TESTS OFF CACHE BOOL "Build the tests" FORCE)
set(TOLBRUN_BENCH OFF CACHE BOOL "Build the benchmarks" FORCE)
