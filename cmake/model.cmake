# Proxy list model extras: the build tool of the dangerous address table, the
# list file loader's fuzz target and its corpus replay.

# DangerousIP.dat beside vantor, made from the plain-text table in the repo.
# The tool needs only the table format, not the whole model library.
add_executable(make_dangerous_table ${CMAKE_SOURCE_DIR}/tools/dangerous/make_dangerous_table.cpp
                                    ${CMAKE_SOURCE_DIR}/src/model/DangerousRanges.cpp)
target_include_directories(make_dangerous_table PRIVATE ${CMAKE_SOURCE_DIR}/src)
set(DANGEROUS_TABLE ${CMAKE_SOURCE_DIR}/tools/dangerous/dangerous-ranges.txt)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/DangerousIP.dat
                   COMMAND make_dangerous_table ${DANGEROUS_TABLE} ${CMAKE_BINARY_DIR}/DangerousIP.dat
                   DEPENDS make_dangerous_table ${DANGEROUS_TABLE}
                   COMMENT "Placing DangerousIP.dat beside vantor")
add_custom_target(vantor_dangerous_table ALL DEPENDS ${CMAKE_BINARY_DIR}/DangerousIP.dat)
add_dependencies(vantor vantor_dangerous_table)

# The loader's parsing needs only the record and the file format.
vantor_fuzz_target(listfile vantor_model
                   ${CMAKE_SOURCE_DIR}/src/model/ListFileFormat.cpp
                   ${CMAKE_SOURCE_DIR}/src/model/ListSorting.cpp
                   ${CMAKE_SOURCE_DIR}/src/model/ProxyRecord.cpp
                   ${CMAKE_SOURCE_DIR}/src/model/RecordPool.cpp
                   ${CMAKE_SOURCE_DIR}/src/model/PlaceNames.cpp
                   ${CMAKE_SOURCE_DIR}/src/model/CountryTable.cpp)
if(VANTOR_FUZZ)
  target_link_libraries(listfile_fuzz PRIVATE PkgConfig::GEOIP)
endif()

# test_model reads the country database and the dangerous table from the
# build folder; test_model is defined after this file, hence the deferral.
cmake_language(DEFER CALL add_dependencies test_model vantor_data vantor_dangerous_table)
