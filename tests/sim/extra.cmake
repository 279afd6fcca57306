# The port library tests load the simulated board with dlopen.
foreach(suite sim_library_test)
  if(TARGET ${suite})
    target_link_libraries(${suite} PRIVATE ${CMAKE_DL_LIBS})
  endif()
endforeach()
