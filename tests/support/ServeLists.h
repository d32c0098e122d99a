#pragma once

#include <string>
#include <string_view>

#include "ListService.h"
#include "support/LabServer.h"

// Makes server answer "/getproxylist.php" from service (which must outlive
// it), with a list that changed read again before the request is answered.
inline void ServeLists(LabServer& server, CListService& service) {
    server.SetPageHandler("/getproxylist.php", [&service](const LabRequest& request) {
        const std::size_t mark = request.target.find('?');
        const std::string_view query =
            mark == std::string::npos ? std::string_view() : std::string_view(request.target).substr(mark + 1);
        service.Refresh();
        const CListService::Reply reply = service.Answer(query);
        return LabReply{reply.status, "application/octet-stream", *reply.body, false};
    });
}
