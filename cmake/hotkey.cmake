# The switching hot key: the desktop-wide Shift+F9 grab talks to the X server
# through xcb, beside Qt's own xcb platform plugin.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(vantor_gui PUBLIC PkgConfig::XCB)

# Shift+F9 on a real X server: the test program starts its own Xvfb and
# presses the keys through the XTEST extension.
pkg_check_modules(XCB_XTEST IMPORTED_TARGET xcb-xtest)
if(XCB_XTEST_FOUND)
  add_executable(uitest_hotkey ${CMAKE_SOURCE_DIR}/tests/ui/hotkey/HotKeyTest.cpp)
  target_include_directories(uitest_hotkey PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(uitest_hotkey PRIVATE vantor_gui vantor_testsupport Qt6::Test PkgConfig::XCB_XTEST)
  add_test(NAME ui.hotkey COMMAND uitest_hotkey)
  set_tests_properties(ui.hotkey PROPERTIES TIMEOUT 120 ENVIRONMENT
    "VANTOR_BUILD_DIR=${CMAKE_BINARY_DIR};VANTOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
else()
  message(STATUS "xcb-xtest not found: the Shift+F9 test on Xvfb is not built")
endif()
