#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The value after a judge variable name that ends at `end` in page.
// Layout 1: from four characters after the name to the next carriage
// return.  Layout 0: to the next line feed, without "<BR>", ":", "=",
// blanks and the characters of alsoRemove.  No end mark: empty.
std::string JudgeValueAfter(const std::string& page, std::size_t end, int formatFlag, std::string_view alsoRemove);
