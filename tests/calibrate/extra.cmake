# A rename() that signals the process at the rename of a named file, preloaded.
add_library(calibrate_signalatrename SHARED ${CMAKE_CURRENT_LIST_DIR}/SignalAtRename.cpp)
target_link_libraries(calibrate_signalatrename PRIVATE ${CMAKE_DL_LIBS})
if(TARGET calibrate_endtoend_test)
  add_dependencies(calibrate_endtoend_test calibrate_signalatrename)
  target_compile_definitions(calibrate_endtoend_test PRIVATE
    SIGNAL_AT_RENAME_LIBRARY="$<TARGET_FILE:calibrate_signalatrename>")
endif()
