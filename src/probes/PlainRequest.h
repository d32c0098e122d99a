#pragma once

#include <string>

// A plain http request of a probe: "GET" of url (http://host[:port]/path)
// with the Host header host and the extra header lines headers.
struct PlainRequest {
    std::string url;
    std::string host;
    std::string headers;

    // Where a tunnel leads: the host, port 80 unless it names one.
    std::string HostPort() const;
    // An HTTP proxy takes the URL whole (absolute form); through a tunnel
    // the server gets only the path (origin form).
    std::string Text(bool absoluteForm) const;
};
