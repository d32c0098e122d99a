# Proxy switching: the desktop-wide Shift+F9 grab talks to the X server
# through xcb, beside Qt's own xcb platform plugin.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(vantor_gui PUBLIC PkgConfig::XCB)

# Shift+F9 on a real X server: the test program starts its own Xvfb and
# presses the keys through the XTEST extension.
pkg_check_modules(XCB_XTEST IMPORTED_TARGET xcb-xtest)
if(XCB_XTEST_FOUND)
  add_executable(test_switching_hotkey ${CMAKE_SOURCE_DIR}/tests/switching/hotkey/HotKeyTest.cpp)
  target_include_directories(test_switching_hotkey PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_switching_hotkey PRIVATE vantor_gui vantor_testsupport Qt6::Test PkgConfig::XCB_XTEST)
  add_test(NAME switching.hotkey COMMAND test_switching_hotkey)
  set_tests_properties(switching.hotkey PROPERTIES TIMEOUT 120 ENVIRONMENT
    "VANTOR_BUILD_DIR=${CMAKE_BINARY_DIR};VANTOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
else()
  message(STATUS "xcb-xtest not found: the Shift+F9 test on Xvfb is not built")
endif()
