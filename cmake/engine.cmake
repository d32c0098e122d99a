# Proxy testing engine extras: the lab web server, the judge fuzz target and
# its corpus replay.

# The project's own judge / vendor page server on loopback.
add_executable(vantor-labserver ${CMAKE_SOURCE_DIR}/tools/labserver/main.cpp
                                ${CMAKE_SOURCE_DIR}/tests/support/LabServer.cpp)
target_include_directories(vantor-labserver PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(vantor-labserver PRIVATE Threads::Threads)
set_target_properties(vantor-labserver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# Tests start the program too; whatever builds the testing library builds it.
add_dependencies(vantor_testing vantor-labserver)

# Every saved input of the judge fuzzer runs through parse and decide as an
# ordinary test, with the ordinary compiler.
add_executable(judge_fuzz_replay ${CMAKE_SOURCE_DIR}/tests/fuzz/judge_fuzz.cpp
                                 ${CMAKE_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
target_link_libraries(judge_fuzz_replay PRIVATE vantor_testing)
add_test(NAME fuzz.judge_replay
         COMMAND judge_fuzz_replay ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/judge)

# The fuzzer itself needs clang; configure a separate build folder with
#   -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DVANTOR_FUZZ=ON
if(VANTOR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VANTOR_FUZZ needs clang as the C++ compiler")
  endif()
  # Parse and decide need nothing else, so the fuzzer builds just them.
  add_executable(judge_fuzz ${CMAKE_SOURCE_DIR}/tests/fuzz/judge_fuzz.cpp
                            ${CMAKE_SOURCE_DIR}/src/testing/JudgeParse.cpp)
  target_include_directories(judge_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(judge_fuzz PRIVATE -fsanitize=fuzzer,address,undefined -g -O1)
  target_link_options(judge_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
endif()
