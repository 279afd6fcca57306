# Port libraries for the backend tests: a complete one and one that lacks SetPortVal.
add_library(hw_portstub SHARED ${CMAKE_CURRENT_LIST_DIR}/PortLibraryStub.cpp)
add_library(hw_portstub_partial SHARED ${CMAKE_CURRENT_LIST_DIR}/PortLibraryStub.cpp)
target_compile_definitions(hw_portstub_partial PRIVATE PORT_STUB_WITHOUT_SETPORTVAL)
if(TARGET hw_Backends_test)
  add_dependencies(hw_Backends_test hw_portstub hw_portstub_partial)
  target_compile_definitions(hw_Backends_test PRIVATE
    PORT_STUB="$<TARGET_FILE:hw_portstub>"
    PORT_STUB_PARTIAL="$<TARGET_FILE:hw_portstub_partial>")
endif()
