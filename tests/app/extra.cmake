# A port library whose accesses start failing after a number of calls.
add_library(app_failingport SHARED ${CMAKE_CURRENT_LIST_DIR}/FailingPortLibrary.cpp)
target_link_libraries(app_failingport PRIVATE ${CMAKE_DL_LIBS})
if(TARGET app_newuser_test)
  add_dependencies(app_newuser_test app_failingport)
  target_compile_definitions(app_newuser_test PRIVATE FAILING_PORT_LIBRARY="$<TARGET_FILE:app_failingport>")
endif()
