#pragma once

#include <string>

// A plain http request of a probe and the host it is for.
struct PlainRequest {
    std::string hostPort;  // where a tunnel leads: the Host, port 80 unless it names one
    std::string text;      // the whole request
};

// "GET" of url (http://host[:port]/path) with the Host header host and the
// extra header lines headers.  An HTTP proxy takes the URL whole (absolute
// form); through a tunnel the server gets only the path (origin form).
PlainRequest MakePlainRequest(const std::string& url, const std::string& host, const std::string& headers,
                              bool absoluteForm);
