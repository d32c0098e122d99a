# List download extras: the fuzz target of the reply handling and the replay
# of its kept inputs.

# First-line markers, the gzip reader and the proxy search need nothing else.
vantor_fuzz_target(listreply vantor_core
                   ${CMAKE_SOURCE_DIR}/src/download/ListReply.cpp
                   ${CMAKE_SOURCE_DIR}/src/download/GZip.cpp
                   ${CMAKE_SOURCE_DIR}/src/download/VendorSite.cpp
                   ${CMAKE_SOURCE_DIR}/src/model/ProxyPatterns.cpp)
if(VANTOR_FUZZ)
  target_link_libraries(listreply_fuzz PRIVATE ZLIB::ZLIB PkgConfig::PCRE2)
endif()
