#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "model/CountryDatabase.h"
#include "probes/RecordFeed.h"
#include "settings/Settings.h"

class CListModel;
class IUserInterface;

// Reads the inputs of "vantor check" on a thread of its own while the run
// tests what came so far: each block's complete lines are searched for
// proxies as Load List searches a text, bare addresses get the ImportKind
// setting, the country comes from the country data, a proxy seen before is
// left out, and the rest go to the feed in input order.
class CCheckReader {
public:
    // Everything given must outlive the reader; model only parses.
    CCheckReader(std::vector<std::string> inputs, int standardInput, CListModel& model, const CSettings& settings,
                 const CountryDataFiles& countries, IUserInterface& ui, RecordFeed& feed);
    // Cancels the feed and joins.
    ~CCheckReader();
    CCheckReader(const CCheckReader&) = delete;
    CCheckReader& operator=(const CCheckReader&) = delete;

    // Why an input could not be read to its end (the feed ended there);
    // empty while there is no such reason.
    std::string Error();

private:
    void Body();
    // Feeds the proxies of text, which ends at a line end; false once the
    // feed is cancelled.
    bool Feed(std::string_view text);

    std::vector<std::string> inputs_;
    int standardInput_;
    CListModel& model_;
    ProxyKind bareKind_;
    CCountryDatabase countries_;
    IUserInterface& ui_;
    RecordFeed& feed_;
    std::unordered_set<uint64_t> seen_;
    std::mutex errorLock_;
    std::string error_;
    std::thread thread_;
};
