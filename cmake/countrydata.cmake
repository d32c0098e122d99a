# The country data beside the program: the edition that tools/install-deps.sh
# fetched from the npm registry into the user's cache (the build never
# downloads), copied as countries.mmdb, with its licence note.
file(STRINGS ${CMAKE_SOURCE_DIR}/tools/countrydata/source.txt country_source LIMIT_COUNT 1)
string(REPLACE " " ";" country_source "${country_source}")
list(GET country_source 1 COUNTRY_DATA_VERSION)
list(GET country_source 2 COUNTRY_DATA_FILE)
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(country_cache $ENV{XDG_CACHE_HOME})
else()
  set(country_cache $ENV{HOME}/.cache)
endif()
set(VANTOR_COUNTRY_DATA_DIR ${country_cache}/vantor/country-data/${COUNTRY_DATA_VERSION}
    CACHE PATH "Folder of the country data that tools/install-deps.sh fetched")

if(EXISTS ${VANTOR_COUNTRY_DATA_DIR}/${COUNTRY_DATA_FILE})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/countries.mmdb ${CMAKE_BINARY_DIR}/countries-LICENSE.txt
                     COMMAND ${CMAKE_COMMAND} -E copy ${VANTOR_COUNTRY_DATA_DIR}/${COUNTRY_DATA_FILE}
                             ${CMAKE_BINARY_DIR}/countries.mmdb
                     COMMAND ${CMAKE_COMMAND} -E copy ${VANTOR_COUNTRY_DATA_DIR}/NRO_LICENSE
                             ${CMAKE_BINARY_DIR}/countries-LICENSE.txt
                     DEPENDS ${VANTOR_COUNTRY_DATA_DIR}/${COUNTRY_DATA_FILE} ${VANTOR_COUNTRY_DATA_DIR}/NRO_LICENSE
                     COMMENT "Placing countries.mmdb beside vantor")
  add_custom_target(vantor_country_data ALL DEPENDS ${CMAKE_BINARY_DIR}/countries.mmdb)
  add_dependencies(vantor vantor_country_data)
else()
  # Without it the program reads the legacy ip2country.dat; the package test
  # notices the missing file.
  message(WARNING "No country data in ${VANTOR_COUNTRY_DATA_DIR}: run sh tools/install-deps.sh")
endif()

# What the update and the lookup read of a downloaded database.
vantor_fuzz_target(countrydata vantor_model ${CMAKE_SOURCE_DIR}/src/model/MmdbCountries.cpp)
if(VANTOR_FUZZ)
  target_link_libraries(countrydata_fuzz PRIVATE vantor_model)
endif()
