#pragma once

// Splits a fuzz input into the parts a harness needs: fields separated by a
// chosen byte, the last field taking the rest.
#include <cstddef>
#include <cstdint>
#include <string_view>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

    // The text up to the next separator (or the rest), which is consumed.
    std::string_view Field(char separator = '\x01') {
        const size_t at = rest_.find(separator);
        std::string_view field = rest_.substr(0, at);
        rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
        return field;
    }
    // One byte (0 when none is left).
    uint8_t Byte() {
        if (rest_.empty()) return 0;
        const uint8_t b = static_cast<uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }
    std::string_view Rest() const { return rest_; }

private:
    std::string_view rest_;
};
