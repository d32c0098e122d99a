#pragma once

#include <cstdint>
#include <string_view>

// The region and city texts that list files carry for each proxy.  Nearly
// every record has none and the rest share a few places, so a record keeps
// a number of a pair here instead of two texts of its own.  Pairs stay for
// the life of the process; any thread may use them.
namespace place_names {

// The number of a pair; 0 for two empty texts.
uint32_t Intern(std::string_view region, std::string_view city);
// The texts of a number of Intern; valid for the life of the process.
std::string_view Region(uint32_t place);
std::string_view City(uint32_t place);

}  // namespace place_names
