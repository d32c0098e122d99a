# The browser link: the Firefox extension (src/browser/addon) packed into
# vnt.xpi beside vantor, and the native messaging host it talks to
# (src/browser/host), a small program of its own.  Both are installed into the program folder with vantor.
add_executable(vantor-firefox-host ${CMAKE_SOURCE_DIR}/src/browser/host/main.cpp)
target_link_libraries(vantor-firefox-host PRIVATE vantor_browser)
set_target_properties(vantor-firefox-host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

set(addon_files manifest.json background.js)
list(TRANSFORM addon_files PREPEND ${CMAKE_SOURCE_DIR}/src/browser/addon/ OUTPUT_VARIABLE addon_paths)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/vnt.xpi
                   COMMAND ${CMAKE_COMMAND} -E tar cf ${CMAKE_BINARY_DIR}/vnt.xpi --format=zip ${addon_files}
                   WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/src/browser/addon
                   DEPENDS ${addon_paths} COMMENT "Packing the Firefox add-on into vnt.xpi")
add_custom_target(vantor_addon ALL DEPENDS ${CMAKE_BINARY_DIR}/vnt.xpi)
add_dependencies(vantor vantor_addon vantor-firefox-host)

install(TARGETS vantor-firefox-host RUNTIME DESTINATION lib/vantor)
install(FILES ${CMAKE_BINARY_DIR}/vnt.xpi DESTINATION lib/vantor)

# The host's reader of the states on its loopback port.
vantor_fuzz_target(firefoxstate vantor_browser ${CMAKE_SOURCE_DIR}/src/browser/FirefoxHostProtocol.cpp
                   ${CMAKE_SOURCE_DIR}/src/model/ProxyKind.cpp)
if(VANTOR_FUZZ)
  # FirefoxStateMessage, which writes what the reader must take back.
  target_link_libraries(firefoxstate_fuzz PRIVATE vantor_browser)
endif()

# Real browsers (firefox-esr, chromium) on private profiles follow the switch.
file(GLOB browser_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/browser/real/*.cpp)
if(browser_tests)
  add_executable(test_browsers ${browser_tests})
  target_include_directories(test_browsers PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_browsers PRIVATE vantor_core vantor_testsupport GTest::gtest GTest::gtest_main)
  add_dependencies(test_browsers vantor_addon vantor-firefox-host)
  add_test(NAME browsers COMMAND test_browsers)
  set_tests_properties(browsers PROPERTIES TIMEOUT 300 ENVIRONMENT
    "VANTOR_BUILD_DIR=${CMAKE_BINARY_DIR};VANTOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endif()
