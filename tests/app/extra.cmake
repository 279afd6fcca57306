# A port library whose accesses start failing after a number of calls.
add_library(app_failingport SHARED ${CMAKE_CURRENT_LIST_DIR}/FailingPortLibrary.cpp)
target_link_libraries(app_failingport PRIVATE ${CMAKE_DL_LIBS})
foreach(suite app_newuser_test app_portfailure_test app_production_test)
  if(TARGET ${suite})
    add_dependencies(${suite} app_failingport)
    target_compile_definitions(${suite} PRIVATE FAILING_PORT_LIBRARY="$<TARGET_FILE:app_failingport>")
  endif()
endforeach()
