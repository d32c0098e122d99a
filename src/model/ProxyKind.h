#pragma once

#include <cstdint>

// How a proxy is spoken to.  The value is stored in the record and in the
// list file, so values never change meaning; a new kind takes a new value.
enum class ProxyKind : uint8_t { kHttp = 0 };
