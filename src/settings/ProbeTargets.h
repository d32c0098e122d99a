#pragma once

#include <string>

// Where the https and e-mail probes tunnel to, taken from the settings
// TestSSLUrl, TestSSLKeyword and TestEmailHost.  The host goes into the
// CONNECT line sent to every proxy, so only plain host names and dotted
// IPv4 addresses are taken: nothing that could end the line or add a header.

struct HttpsTarget {
    std::string host;  // a DNS name or a dotted IPv4 address
    int port = 443;
    std::string path = "/";
    std::string keyword;
    bool hostIsAddress = false;

    std::string HostPort() const { return host + ":" + std::to_string(port); }
};

struct MailTarget {
    std::string host;
    int port = 25;

    std::string HostPort() const { return host + ":" + std::to_string(port); }
};

// "https://host[:port][/path]"; false for any other scheme, an unusable
// host or port, or a path with spaces or control characters.
bool ParseHttpsUrl(const std::string& url, HttpsTarget& target);

// "host" (port 25) or "host:port".
bool ParseMailHost(const std::string& text, MailTarget& target);

// The refusals a run start and the settings page show.
inline constexpr char kHttpsUrlRefusedText[] =
    "The https test URL must be an https:// address, for example https://www.wikipedia.org/.";
inline constexpr char kMailHostRefusedText[] =
    "The e-mail test server must be a host name or an IPv4 address, optionally followed by :port.";
