#pragma once

#include <memory>
#include <string>

#include "ConnectionWatch.h"
#include "ListRefresher.h"
#include "ListService.h"
#include "ServiceLimits.h"

struct MHD_Daemon;
struct MHD_Connection;

// The list service on the network: the lists and the pages (ServicePages.h)
// served through libmicrohttpd within the limits given, one common-log-format
// line per request on standard output.
class HttpService {
public:
    HttpService(CListService& lists, const ServiceLimits& limits, std::string speedKeyword);
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // Listens on address:port (port 0: a free one) and serves on threads of
    // its own; false when it cannot listen.
    bool Start(const std::string& address, int port);
    int Port() const { return port_; }
    void Stop();

private:
    struct Callbacks;
    friend struct Callbacks;

    bool Answer(MHD_Connection* connection, ConnectionWatch::Record& record);
    bool Queue(MHD_Connection* connection, ConnectionWatch::Record& record, int status, const char* contentType,
               std::shared_ptr<const std::string> body);

    CListService& lists_;
    const ServiceLimits limits_;
    const std::string speedKeyword_;
    std::string siteUrl_;
    int port_ = 0;
    ConnectionWatch watch_;
    ListRefresher refresher_;
    MHD_Daemon* daemon_ = nullptr;
};
