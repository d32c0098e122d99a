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
  target_compile_definitions(uitest_hotkey PRIVATE
    SHORTCUTS_BACKEND="$<TARGET_FILE:vantor_test_shortcuts_backend>")
  add_dependencies(uitest_hotkey vantor_test_shortcuts_backend)
  add_test(NAME ui.hotkey COMMAND uitest_hotkey)
  set_tests_properties(ui.hotkey PROPERTIES TIMEOUT 120 ENVIRONMENT
    "VANTOR_BUILD_DIR=${CMAKE_BINARY_DIR};VANTOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
else()
  message(STATUS "xcb-xtest not found: the Shift+F9 test on Xvfb is not built")
endif()

# The hot key through the desktop portal: Debian's xdg-desktop-portal on a
# session bus of the test's own forwards to a shortcut service of the test's
# own, which the test drives as the user at the keyboard.
add_executable(vantor_test_shortcuts_backend ${CMAKE_SOURCE_DIR}/tests/ui/hotkey/ShortcutsBackend.cpp
               ${CMAKE_SOURCE_DIR}/src/ui/hotkey/portal/PortalShortcut.cpp)
target_include_directories(vantor_test_shortcuts_backend PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vantor_test_shortcuts_backend PRIVATE Qt6::DBus)
add_executable(uitest_hotkey_portal ${CMAKE_SOURCE_DIR}/tests/ui/hotkey/PortalHotKeyTest.cpp)
target_include_directories(uitest_hotkey_portal PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(uitest_hotkey_portal PRIVATE vantor_gui vantor_testsupport Qt6::Test)
target_compile_definitions(uitest_hotkey_portal PRIVATE
  SHORTCUTS_BACKEND="$<TARGET_FILE:vantor_test_shortcuts_backend>")
add_dependencies(uitest_hotkey_portal vantor_test_shortcuts_backend vantor_data)
add_test(NAME ui.hotkey.portal COMMAND uitest_hotkey_portal)
set_tests_properties(ui.hotkey.portal PROPERTIES TIMEOUT 120 ENVIRONMENT
  "VANTOR_BUILD_DIR=${CMAKE_BINARY_DIR};VANTOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
