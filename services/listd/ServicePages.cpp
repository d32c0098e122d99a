/*
 * Builds the judge and vendor pages for a request path from the request's method, path, headers
 * and peer, plus the site URL and speed keyword. A path outside the table yields nothing, and
 * NotFoundPage gives the 404 reply. TargetPath reduces a raw request target to the path that
 * ServicePage compares.
 */
#include "ServicePages.h"

#include <cctype>
#include <ctime>

namespace {

std::string VariableName(const std::string& header) {
    std::string name = "HTTP_";
    // "User-Agent" becomes "HTTP_USER_AGENT"; each byte goes through unsigned char so toupper
    // never gets a negative value.
    for (char ch : header) name += ch == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return name;
}

// The server variables a judge echoes for one request.
std::vector<std::pair<std::string, std::string>> ServerVariables(const PageRequest& request) {
    std::vector<std::pair<std::string, std::string>> vars;
    // The five fixed variables come first, then one per header in the order sent, so a repeated
    // header appears more than once.
    vars.emplace_back("REMOTE_ADDR", std::string(request.peerAddress));
    vars.emplace_back("REMOTE_PORT", std::to_string(request.peerPort));
    vars.emplace_back("REQUEST_METHOD", std::string(request.method));
    vars.emplace_back("REQUEST_URI", std::string(request.path));
    vars.emplace_back("REQUEST_TIME", std::to_string(static_cast<long long>(std::time(nullptr))));
    for (const auto& [name, value] : request.headers) vars.emplace_back(VariableName(name), value);
    return vars;
}

}  // namespace

std::optional<PageReply> ServicePage(const PageRequest& request, std::string_view siteUrl,
                                     std::string_view speedKeyword) {
    const std::string site(siteUrl);
    const std::string keyword(speedKeyword);
    PageReply reply;
    const std::string_view path = request.path;
    if (path == "/azenv.php") {
        reply.body = "<html><head><title>AZ Environment variables 1.04</title></head><body><pre>\n";
        for (const auto& [name, value] : ServerVariables(request)) reply.body += name + " = " + value + "\n";
        reply.body += "</pre></body></html>\n";
    } else if (path == "/vntjudge.php") {
        reply.contentType = "text/plain";
        reply.body = "VNT proxy judge\r\n";
        for (const auto& [name, value] : ServerVariables(request)) reply.body += name + " => " + value + "\r\n";
    } else if (path == "/proxyjudge.html") {
        reply.contentType = "text/plain";
        // The first judge named, nojudge.php, has no page in ServicePage.
        reply.body = site + "/nojudge.php\r\n# judges of the lab\r\n" + site + "/azenv.php\r\n" + site +
                     "/vntjudge.php\r\n";
    } else if (path == "/check_against.html") {
        reply.contentType = "text/plain";
        reply.body = "# speed target\r\nurl=" + site + "/speed.html\r\nkeyword=" + keyword + "\r\n";
    } else if (path == "/speed.html") {
        reply.body = "<html><head><title>Speed test page</title></head><body><p>" + keyword +
                     "</p></body></html>\n";
    } else if (path == "/ip") {
        reply.contentType = "text/plain";
        reply.body = std::string(request.peerAddress);
    } else if (path == "/vnt_version.html") {
        reply.contentType = "text/plain";
        reply.body = "1.29";
    } else {
        return std::nullopt;
    }
    return reply;
}

PageReply NotFoundPage() { return PageReply{404, "text/html", "<html><body><h1>404 Not Found</h1></body></html>\n"}; }

std::string_view TargetPath(std::string_view target) {
    if (target.rfind("http://", 0) == 0) {
        const std::size_t slash = target.find('/', 7);
        target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
    // A plain target such as "/ip?x=1" loses only its query, giving "/ip".
    return target.substr(0, target.find('?'));
}
