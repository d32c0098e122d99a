// Fuzz target of the IP-echo reply: the own address it gives is either
// nothing or the whole reply, and only a reply with a "." gives one.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/CountryDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const std::string own = OwnAddressFromEchoReply(reply);
    const bool hasDot = reply.find('.') != std::string_view::npos;
    if (hasDot ? own != reply : !own.empty()) std::abort();
    return 0;
}
