# Fuzz targets of the readers of outside input that are not the judge page or
# the list file: the settings file, the text import, the dangerous address
# table, the KDE proxy file, the vendor's pages, the IP-echo reply and the
# web fetch's body.  Each fuzz program is built from its harness and the few
# sources it reads with; the replay of its kept inputs links the library.

vantor_fuzz_target(settings vantor_platform
                   ${CMAKE_SOURCE_DIR}/src/platform/ProfileFile.cpp
                   ${CMAKE_SOURCE_DIR}/src/platform/AtomicFile.cpp)
vantor_fuzz_target(import vantor_model ${CMAKE_SOURCE_DIR}/src/model/ProxyPatterns.cpp)
vantor_fuzz_target(dangerous vantor_model ${CMAKE_SOURCE_DIR}/src/model/DangerousRanges.cpp)
vantor_fuzz_target(kdeproxy vantor_platform ${CMAKE_SOURCE_DIR}/src/platform/proxy/kde/KdeProxyFile.cpp)
vantor_fuzz_target(serverpair vantor_probes ${CMAKE_SOURCE_DIR}/src/probes/SpeedTarget.cpp)
vantor_fuzz_target(judgelist vantor_download ${CMAKE_SOURCE_DIR}/src/download/VendorSite.cpp)
vantor_fuzz_target(version vantor_download ${CMAKE_SOURCE_DIR}/src/download/VendorSite.cpp)
vantor_fuzz_target(ipecho vantor_model ${CMAKE_SOURCE_DIR}/src/model/CountryDatabase.cpp)
vantor_fuzz_target(fetchtext vantor_download ${CMAKE_SOURCE_DIR}/src/download/FetchText.cpp)

if(VANTOR_FUZZ)
  target_link_libraries(import_fuzz PRIVATE PkgConfig::PCRE2)
  target_link_libraries(kdeproxy_fuzz PRIVATE vantor_platform)
  target_link_libraries(serverpair_fuzz PRIVATE vantor_download)
  target_link_libraries(ipecho_fuzz PRIVATE vantor_model)
endif()
