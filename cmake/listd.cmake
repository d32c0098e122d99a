# The list service (vendor side), a program users run: its code lives in
# services/listd and serves through Debian's libmicrohttpd.  The library is
# the service without its start; the tests' lab server uses its pages and
# lists, never the other way round.
include(GoogleTest)
pkg_check_modules(MHD REQUIRED IMPORTED_TARGET libmicrohttpd)
file(GLOB listservice_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/services/listd/*.cpp)
list(REMOVE_ITEM listservice_srcs ${CMAKE_SOURCE_DIR}/services/listd/main.cpp)
add_library(vantor_listservice STATIC ${listservice_srcs})
target_include_directories(vantor_listservice PUBLIC ${CMAKE_SOURCE_DIR}/services/listd)
target_link_libraries(vantor_listservice PUBLIC ZLIB::ZLIB PkgConfig::MHD Threads::Threads)

add_executable(vantor-listd ${CMAKE_SOURCE_DIR}/services/listd/main.cpp)
target_link_libraries(vantor-listd PRIVATE vantor_listservice)
set_target_properties(vantor-listd PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The service's tests: the list replies in-process, and the program itself
# started as an operator runs it (so the test program waits for it).
file(GLOB listd_test_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/listd/*.cpp)
add_executable(test_listd ${listd_test_srcs})
target_include_directories(test_listd PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(test_listd PRIVATE vantor_core vantor_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
add_dependencies(test_listd vantor-listd)
gtest_discover_tests(test_listd DISCOVERY_TIMEOUT 60 TEST_PREFIX listd.
                     PROPERTIES ENVIRONMENT "VANTOR_BUILD_DIR=${CMAKE_BINARY_DIR};VANTOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

# In the package: the program beside Vantor, a system service that is
# installed disabled, and its settings as a configuration file the package
# manager keeps when the operator has changed it.
install(TARGETS vantor-listd RUNTIME DESTINATION lib/vantor)
install(FILES ${CMAKE_SOURCE_DIR}/services/listd/vantor-listd.service DESTINATION /lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/services/listd/vantor-listd.default DESTINATION /etc/default RENAME vantor-listd)
file(WRITE ${CMAKE_BINARY_DIR}/packaging/conffiles "/etc/default/vantor-listd\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/conffiles)
