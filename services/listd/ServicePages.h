#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The judge and vendor pages Vantor asks a list service's host for, beside
// the lists themselves:
//   /azenv.php          judge, layout 0: "NAME = value" lines, REMOTE_ADDR is the peer
//   /vntjudge.php       judge, layout 1 (carries "VNT"): "NAME => value" lines, CR LF
//   /proxyjudge.html    judge list: a judge that fails first, then the two judges above
//   /check_against.html "url=" the speed page, "keyword=" its keyword
//   /speed.html         a small page holding the speed keyword
//   /ip                 the peer's address as plain text
//   /vnt_version.html   the current version text
struct PageRequest {
    std::string_view method;
    std::string_view path;  // without the query
    const std::vector<std::pair<std::string, std::string>>& headers;  // as sent, in order
    std::string_view peerAddress;
    int peerPort = 0;
};

struct PageReply {
    int status = 200;
    std::string contentType = "text/html";
    std::string body;
};

inline constexpr char kDefaultSpeedKeyword[] = "vantorlabspeed";

// The page for request.path, or nothing when the path is none of the above.
// siteUrl: "http://host:port" of this service, which the judge list and the
// speed pair name.
std::optional<PageReply> ServicePage(const PageRequest& request, std::string_view siteUrl,
                                     std::string_view speedKeyword);

// The reply for a path no page has.
PageReply NotFoundPage();

// The path part of a request target, which may be a whole URL ("GET
// http://host/path?query" from a client that takes the service for a proxy).
std::string_view TargetPath(std::string_view target);
