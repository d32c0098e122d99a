# Proxy testing engine extras: the lab web server, the judge fuzz target and
# its corpus replay.

# The project's own judge / vendor page server on loopback.
add_executable(vantor-labserver ${CMAKE_SOURCE_DIR}/tools/labserver/main.cpp
                                ${CMAKE_SOURCE_DIR}/tests/support/LabServer.cpp)
target_include_directories(vantor-labserver PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(vantor-labserver PRIVATE vantor_listservice Threads::Threads OpenSSL::SSL OpenSSL::Crypto)
set_target_properties(vantor-labserver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# Parse and decide need nothing else, so the fuzzer builds just them.
vantor_fuzz_target(judge vantor_probes ${CMAKE_SOURCE_DIR}/src/probes/JudgeParse.cpp)
