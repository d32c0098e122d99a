// Fuzz target of the proxy state that the Firefox add-on's host takes from
// its loopback port: any bytes give a state or none, and a state taken is
// exactly what Vantor sends for it, byte for byte, so nothing else passes to
// the extension; its native message is one JSON object of the stated length.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "browser/FirefoxHostProtocol.h"
#include "browser/FirefoxLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<FirefoxProxyState> state = ParseFirefoxStateMessage(bytes);
    if (!state) return 0;
    if (state->mode == 1 && (state->port < 1 || state->port > 65535)) std::abort();
    if (state->kind != ProxyKind::kHttp && state->kind != ProxyKind::kSocks4 && state->kind != ProxyKind::kSocks5)
        std::abort();
    if (FirefoxStateMessage(state->mode, state->ip, std::to_string(state->port), state->kind) != bytes) std::abort();
    const std::string frame = FirefoxNativeMessage(*state);
    uint32_t length = 0;
    if (frame.size() < sizeof length) std::abort();
    std::memcpy(&length, frame.data(), sizeof length);
    const std::string_view json = std::string_view(frame).substr(sizeof length);
    if (length != json.size() || json.front() != '{' || json.back() != '}') std::abort();
    for (unsigned char c : json)
        if (c < 0x20) std::abort();
    return 0;
}
