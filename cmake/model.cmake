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

# Every saved input of the list file fuzzer is read again by an ordinary test
# built with the ordinary compiler, so inputs that once crashed stay tested.
add_executable(listfile_fuzz_replay ${CMAKE_SOURCE_DIR}/tests/fuzz/listfile_fuzz.cpp
                                    ${CMAKE_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
target_link_libraries(listfile_fuzz_replay PRIVATE vantor_model)
add_test(NAME fuzz.listfile_replay
         COMMAND listfile_fuzz_replay ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/listfile)

# The fuzzer needs clang; configure a separate build folder with
#   -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DVANTOR_FUZZ=ON
if(VANTOR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VANTOR_FUZZ needs clang as the C++ compiler")
  endif()
  # The loader's parsing needs only the record and the file format.
  add_executable(listfile_fuzz ${CMAKE_SOURCE_DIR}/tests/fuzz/listfile_fuzz.cpp
                               ${CMAKE_SOURCE_DIR}/src/model/ListFileFormat.cpp
                               ${CMAKE_SOURCE_DIR}/src/model/ListSorting.cpp
                               ${CMAKE_SOURCE_DIR}/src/model/ProxyRecord.cpp
                               ${CMAKE_SOURCE_DIR}/src/model/CountryTable.cpp)
  target_include_directories(listfile_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(listfile_fuzz PRIVATE PkgConfig::GEOIP)
  target_compile_options(listfile_fuzz PRIVATE -fsanitize=fuzzer,address,undefined -g -O1)
  target_link_options(listfile_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
endif()

# test_model reads the country database and the dangerous table from the
# build folder; test_model is defined after this file, hence the deferral.
cmake_language(DEFER CALL add_dependencies test_model vantor_data vantor_dangerous_table)
