#pragma once

#include <string>
#include <string_view>

// The country identifiers of the country database library: 0 .. N-1 with a
// two-letter code, an English name and a continent each.  These tables are
// the library's own and need no database file.

// N, the number of identifiers the library knows.
int CountryIdCount();

// Identifier of a two-letter code; a code the library does not know gives 0.
int CountryIdByCode(std::string_view code);

// The text the list view shows for a `country` value: the library's name
// (with a few shortened) for 1 .. N-1, "unknown" for 0 and -1, else empty.
std::string CountryDisplayName(int country);

// The two-letter code for 0 .. N-1, "--" for -1, else empty.
std::string CountryCodeText(int country);

// The library's continent code of an identifier ("NA", "EU", "OC", "AS",
// "SA", "AF", "AN" or "--"); empty outside 0 .. N-1.
std::string CountryContinent(int id);

// The library's own name of an identifier 0 .. N-1, unshortened; empty outside.
std::string CountryLibraryName(int id);
