# Helpers shared by tests and benchmarks: local servers, temporary folders,
# the recording user interface.
file(GLOB_RECURSE testsupport_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
if(NOT testsupport_srcs)
  set(testsupport_srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
endif()
add_library(vantor_testsupport STATIC ${testsupport_srcs})
target_include_directories(vantor_testsupport PUBLIC ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vantor_testsupport PUBLIC vantor_core)
target_link_libraries(vantor_testsupport PUBLIC vantor_listservice)
