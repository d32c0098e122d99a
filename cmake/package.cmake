# The Debian package, made by CPack from the install rules: whatever a part of
# the project installs (here or in its own cmake/*.cmake) goes into it.
#   cmake --build build --target package   ->  build/vantor_1.29-1_amd64.deb
#
# Installed, the program lives in one read-only program folder with the files
# it reads beside it; /usr/bin/vantor points there.  It writes only to the
# user's data folder.
include(GNUInstallDirs)
set(VANTOR_PROGRAM_DIR lib/vantor)

install(TARGETS vantor RUNTIME DESTINATION ${VANTOR_PROGRAM_DIR})
install(FILES ${CMAKE_BINARY_DIR}/ip2country.dat ${CMAKE_BINARY_DIR}/DangerousIP.dat
              ${CMAKE_BINARY_DIR}/README.md
        DESTINATION ${VANTOR_PROGRAM_DIR})
if(TARGET vantor_country_data)
  install(FILES ${CMAKE_BINARY_DIR}/countries.mmdb ${CMAKE_BINARY_DIR}/countries-LICENSE.txt
          DESTINATION ${VANTOR_PROGRAM_DIR})
endif()

# A relative link, so that an unpacked package works wherever it stands.
set(VANTOR_COMMAND_LINK ${CMAKE_BINARY_DIR}/packaging/vantor)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK ../${VANTOR_PROGRAM_DIR}/vantor ${VANTOR_COMMAND_LINK} SYMBOLIC)
install(FILES ${VANTOR_COMMAND_LINK} DESTINATION ${CMAKE_INSTALL_BINDIR})

# The menu entry, the software centre's metadata and the icons, rendered at
# build time from the artwork the window draws.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/vantor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/com.kelmar.vantor.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

find_package(Qt6 REQUIRED COMPONENTS Svg)
add_executable(render_app_icon ${CMAKE_SOURCE_DIR}/tools/icons/render_app_icon.cpp)
target_link_libraries(render_app_icon PRIVATE vantor_gui Qt6::Svg)
set(VANTOR_ICON_DIR ${CMAKE_BINARY_DIR}/packaging/icons)
set(VANTOR_ICON_SIZES 16 22 24 32 48 64 128 256)
set(VANTOR_ICON_FILES ${VANTOR_ICON_DIR}/scalable/apps/vantor.svg)
foreach(size ${VANTOR_ICON_SIZES})
  list(APPEND VANTOR_ICON_FILES ${VANTOR_ICON_DIR}/${size}x${size}/apps/vantor.png)
endforeach()
add_custom_command(OUTPUT ${VANTOR_ICON_FILES}
                   COMMAND render_app_icon ${VANTOR_ICON_DIR}
                   DEPENDS render_app_icon COMMENT "Rendering the program's icon for the hicolor theme")
add_custom_target(vantor_icons ALL DEPENDS ${VANTOR_ICON_FILES})
install(DIRECTORY ${VANTOR_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# Debian's documentation files: the copyright and a compressed changelog
# without a time stamp, so that the package is the same on every build.
set(VANTOR_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(OUTPUT ${VANTOR_CHANGELOG_GZ}
                   COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${VANTOR_CHANGELOG_GZ}
                   DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
add_custom_target(vantor_changelog ALL DEPENDS ${VANTOR_CHANGELOG_GZ})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${VANTOR_CHANGELOG_GZ}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantor)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Kelmar)
set(CPACK_PACKAGE_CONTACT "Kelmar <packages@vantor.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the libraries it links: the window's X11 platform plugin, and the
# desktop proxy schema that GSettings reads and writes.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, gsettings-desktop-schemas")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "proxy checker and switcher for the desktop
Vantor keeps a list of HTTP proxies and tests hundreds of them at once
for speed and anonymity (Elite, Anonymous, Transparent) through a proxy
judge page. It shows each proxy's country and makes one working proxy the
proxy of the whole desktop: by hand, on Shift+F9, or rotated automatically.")
include(CPack)

# The package is built once per test run (package.build) and then checked:
# its menu entry, metadata and lintian, and the program started from the
# package unpacked into a temporary root.
set(VANTOR_CHECK_DEB_DIR ${CMAKE_BINARY_DIR}/package-check)
set(VANTOR_CHECK_DEB ${VANTOR_CHECK_DEB_DIR}/vantor_${PROJECT_VERSION}-1_amd64.deb)
add_test(NAME package.build
         COMMAND ${CMAKE_CPACK_COMMAND} -G DEB -B ${VANTOR_CHECK_DEB_DIR} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
add_test(NAME package.validate COMMAND sh ${CMAKE_SOURCE_DIR}/tests/package/check_package.sh validate ${VANTOR_CHECK_DEB})
add_test(NAME package.unpacked_start
         COMMAND sh ${CMAKE_SOURCE_DIR}/tests/package/check_package.sh start ${VANTOR_CHECK_DEB})
set_tests_properties(package.build PROPERTIES FIXTURES_SETUP vantor_deb TIMEOUT 300)
# The list service's unit: systemd checks it and scores its hardening.
add_test(NAME package.listd_unit COMMAND sh ${CMAKE_SOURCE_DIR}/tests/package/check_package.sh service ${VANTOR_CHECK_DEB})
set_tests_properties(package.validate package.unpacked_start package.listd_unit
                     PROPERTIES FIXTURES_REQUIRED vantor_deb TIMEOUT 120)
