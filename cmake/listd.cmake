# The list service (vendor side): a library the tests and the benchmark
# serve from, and the vantor-listd program an operator runs.
add_library(vantor_listservice STATIC ${CMAKE_SOURCE_DIR}/tools/listd/ListService.cpp)
target_include_directories(vantor_listservice PUBLIC ${CMAKE_SOURCE_DIR}/tools/listd)
target_link_libraries(vantor_listservice PUBLIC ZLIB::ZLIB)

add_executable(vantor-listd ${CMAKE_SOURCE_DIR}/tools/listd/main.cpp
                            ${CMAKE_SOURCE_DIR}/tests/support/LabServer.cpp)
target_include_directories(vantor-listd PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(vantor-listd PRIVATE vantor_listservice Threads::Threads OpenSSL::SSL OpenSSL::Crypto)
set_target_properties(vantor-listd PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# The download tests start the program too.
add_dependencies(vantor_download vantor-listd)
