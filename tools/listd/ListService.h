#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

// The list service of the vendor web site: the answers of
// "/getproxylist.php" made from list files an operator keeps in one folder.
//
//   normal.txt   any proxy text Vantor can import; served encoded: the first
//                line "#list#encode#update@S#" (S: seconds after midnight GMT
//                of the file's last change), then the file gzip-compressed
//   premium.txt  a service list, one "IP:PORT#LEVEL#CC" per line; served
//   google.txt   plain after a first line "#list"
//   https.txt
//
// A file is read again when it changes (size, time or inode), at the next
// request that asks for it, so the operator replaces lists without a
// restart.  A client that says it is older than the required version gets
// "#update" and no list.
class CListService {
public:
    struct Reply {
        int status = 200;
        std::string body;
    };

    // requiredVersion: the lowest "v=" that gets a list.
    explicit CListService(std::string folder, int requiredVersion = 110);

    // query: the part of the request target after "?".
    Reply Answer(std::string_view query);

    // The encoded reply as the service makes it (also used by tests and the
    // benchmark to make replies of their own).
    static std::string EncodedReply(std::string_view listText, int secondsAfterMidnight);
    // text compressed as one gzip stream (RFC 1952).
    static std::string Gzip(std::string_view text);
    // The value of name in an "a=1&b=2" query, or empty.
    static std::string QueryValue(std::string_view query, std::string_view name);

private:
    struct Cached {
        bool present = false;
        std::int64_t size = -1;
        std::int64_t changedNs = -1;
        std::uint64_t inode = 0;
        std::string body;
    };
    // The reply for one list file, read again when it has changed.
    const Cached& Load(const std::string& fileName, bool encoded);

    std::string folder_;
    int requiredVersion_;
    std::mutex lock_;
    std::map<std::string, Cached> cache_;
};
