#include "probes/PlainRequest.h"

namespace {

// The path of an http URL, without the fragment, which is no part of a request.
std::string OriginForm(const std::string& url) {
    std::size_t hostStart = url.find("://");
    hostStart = hostStart == std::string::npos ? 0 : hostStart + 3;
    std::size_t slash = url.find('/', hostStart);
    std::string path = slash == std::string::npos ? "/" : url.substr(slash);
    if (auto hash = path.find('#'); hash != std::string::npos) path.resize(hash);
    return path.empty() ? "/" : path;
}

}  // namespace

std::string PlainRequest::HostPort() const { return host.find(':') == std::string::npos ? host + ":80" : host; }

std::string PlainRequest::Text(bool absoluteForm) const {
    return "GET " + (absoluteForm ? url : OriginForm(url)) + " HTTP/1.0\r\nAccept: */*\r\nHost: " + host + "\r\n" +
           headers + "\r\n";
}
