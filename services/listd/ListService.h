#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "ListFile.h"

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
// Every reply is made once per version of its file and shared, unchanged,
// by every request that gets it: a thousand downloads of a list hold one
// copy.  Answer only hands out the replies in hand and never touches a
// file, so a list that is being read and compressed holds up no request;
// Refresh makes the new replies and swaps each in at once.  A client that
// says it is older than the required version gets "#update" and no list.
class CListService {
public:
    struct Reply {
        int status = 200;
        std::shared_ptr<const std::string> body;
    };

    // folder is opened once; the lists in it are read at once.
    // requiredVersion: the lowest "v=" that gets a list.
    explicit CListService(const std::string& folder, int requiredVersion = 110);
    ~CListService();
    CListService(const CListService&) = delete;
    CListService& operator=(const CListService&) = delete;

    // False when the folder could not be opened.
    bool FolderOpen() const { return folderFd_ >= 0; }

    // query: the part of the request target after "?".
    Reply Answer(std::string_view query) const;
    // True when the list that query asks for differs on disk from its reply
    // in hand (one stat, no read).
    bool Stale(std::string_view query) const;
    // Reads and compresses every list whose file changed and swaps its reply in.
    void Refresh();

    // The encoded reply as the service makes it (also used by tests and the
    // benchmark to make replies of their own).
    static std::string EncodedReply(std::string_view listText, int secondsAfterMidnight);
    // text compressed as one gzip stream (RFC 1952).
    static std::string Gzip(std::string_view text);
    // The value of name in an "a=1&b=2" query, or empty.
    static std::string QueryValue(std::string_view query, std::string_view name);

private:
    struct Body {
        FileIdentity identity;
        std::shared_ptr<const std::string> reply;  // null when the file is missing or refused
    };
    // One per kind of list: normal, premium, google, https.
    static constexpr std::size_t kKindCount = 4;

    int folderFd_ = -1;
    int requiredVersion_;
    std::mutex refreshing_;
    std::array<std::atomic<std::shared_ptr<const Body>>, kKindCount> bodies_;
};
