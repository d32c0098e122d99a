# Helpers shared by tests and benchmarks: local servers, temporary folders
# (tests/support), and the doubles that stand in for the window and the
# desktop (tests/doubles).
file(GLOB_RECURSE testsupport_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp
     ${CMAKE_SOURCE_DIR}/tests/doubles/*.cpp)
# The GSettings sandbox works by a global constructor, so it is linked as an
# object into the programs that touch GSettings, never from the library.
list(FILTER testsupport_srcs EXCLUDE REGEX "/GSettingsSandbox\\.cpp$")
add_library(vantor_gsettings_sandbox OBJECT ${CMAKE_SOURCE_DIR}/tests/support/GSettingsSandbox.cpp)
add_library(vantor_testsupport STATIC ${testsupport_srcs})
target_include_directories(vantor_testsupport PUBLIC ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vantor_testsupport PUBLIC vantor_core)
target_link_libraries(vantor_testsupport PUBLIC vantor_listservice)
# The lab's TLS endpoints and the test certificate authority use OpenSSL.
target_link_libraries(vantor_testsupport PUBLIC OpenSSL::SSL OpenSSL::Crypto)

# The tray on a real tray host: its own Xvfb, openbox and trayer, driven with
# xdotool.
add_executable(uitest_tray ${CMAKE_SOURCE_DIR}/tests/ui/tray/TrayTest.cpp)
target_include_directories(uitest_tray PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(uitest_tray PRIVATE vantor_gui vantor_testsupport Qt6::Test)
add_test(NAME ui.tray COMMAND uitest_tray)
set_tests_properties(ui.tray PROPERTIES TIMEOUT 240 ENVIRONMENT
  "VANTOR_BUILD_DIR=${CMAKE_BINARY_DIR};VANTOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

# Balloons without a tray go to the desktop's notifications: the test runs on
# a session bus of its own.
add_executable(uitest_notify ${CMAKE_SOURCE_DIR}/tests/ui/notify/NotifyTest.cpp)
target_include_directories(uitest_notify PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(uitest_notify PRIVATE vantor_gui vantor_testsupport Qt6::Test)
add_test(NAME ui.notify COMMAND dbus-run-session -- $<TARGET_FILE:uitest_notify>)
set_tests_properties(ui.notify PROPERTIES TIMEOUT 120 ENVIRONMENT
  "VANTOR_BUILD_DIR=${CMAKE_BINARY_DIR};VANTOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

# A desktop without a tray: its own Xvfb and openbox, no tray host.
add_executable(uitest_tray_none ${CMAKE_SOURCE_DIR}/tests/ui/tray/NoTrayTest.cpp)
target_include_directories(uitest_tray_none PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(uitest_tray_none PRIVATE vantor_gui vantor_testsupport Qt6::Test)
add_test(NAME ui.tray.none COMMAND uitest_tray_none)
set_tests_properties(ui.tray.none PROPERTIES TIMEOUT 120 ENVIRONMENT
  "VANTOR_BUILD_DIR=${CMAKE_BINARY_DIR};VANTOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

# The window on a real Wayland compositor: weston headless, Qt's Wayland
# platform, a picture of the output.
add_executable(uitest_wayland_weston ${CMAKE_SOURCE_DIR}/tests/ui/wayland/WestonTest.cpp)
target_include_directories(uitest_wayland_weston PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(uitest_wayland_weston PRIVATE vantor_gui vantor_testsupport Qt6::Test)
add_dependencies(uitest_wayland_weston vantor_data)
add_test(NAME ui.wayland.weston COMMAND uitest_wayland_weston)
set_tests_properties(ui.wayland.weston PROPERTIES TIMEOUT 120 ENVIRONMENT
  "VANTOR_BUILD_DIR=${CMAKE_BINARY_DIR};VANTOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
