/*
 * Reads each input on the reader's own thread and turns its text into proxy records pushed to the
 * feed. Body gives Feed each block's text up to its last line end and keeps the tail for the next
 * block, so a proxy split across blocks is parsed whole; the tail is fed once the input ends. Feed
 * parses the text as an import and gives bare addresses the ImportKind kind. It looks up countries
 * when the country data opened, and drops a proxy whose identity was seen in any earlier text. The
 * first read error stops reading, and Body ends the feed on every path.
 */
#include "cli/CheckReader.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "cli/CheckInput.h"
#include "model/ListModel.h"
#include "platform/UserInterface.h"

namespace {

// A proxy's identity as one number: address, port and kind, whatever zeros
// lead the numbers, as duplicates are found in a list.
uint64_t ProxyIdentity(const CProxyRecord& r) {
    uint64_t key = 0;
    const char* p = r.ip;
    const char* end = r.ip + strnlen(r.ip, sizeof r.ip);
    for (int part = 0; part < 4; ++part) {
        unsigned value = 0;
        p = std::from_chars(p, end, value).ptr;
        key = key << 8 | (value & 255u);
        // Steps over the separator after each number; a part that does not start with a digit
        // counts as 0.
        if (p < end) ++p;
    }
    const uint64_t port = static_cast<uint64_t>(std::atoi(r.port)) & 0xffffu;
    return key << 24 | port << 8 | static_cast<uint8_t>(r.kind);
}

}  // namespace

CCheckReader::CCheckReader(std::vector<std::string> inputs, int standardInput, CListModel& model,
                           const CSettings& settings, const CountryDataFiles& countries, IUserInterface& ui,
                           RecordFeed& feed)
    : inputs_(std::move(inputs)),
      standardInput_(standardInput),
      model_(model),
      bareKind_(ProxyKindOfName(settings.ImportKind).value_or(ProxyKind::kHttp)),
      // No IP-echo service: a lookup needs no own address.
      countries_(countries, std::string(), TextFetcher()),
      ui_(ui),
      feed_(feed),
      thread_(&CCheckReader::Body, this) {}

CCheckReader::~CCheckReader() {
    // Cancelling first lets Body stop at its next Push or empty-block poll, so the join does not
    // wait for the whole input.
    feed_.Cancel();
    if (thread_.joinable()) thread_.join();
}

std::string CCheckReader::Error() {
    std::lock_guard guard(errorLock_);
    return error_;
}

void CCheckReader::Body() {
    // A country-data failure is reported and reading goes on; Feed then skips the lookup because
    // no handle is open.
    if (countries_.Open(CCountryDatabase::OwnAddress::kKeep) != 0) ui_.Message(kCountryDataCorruptText);
    for (const std::string& input : inputs_) {
        std::string pending;
        bool open = true;
        const std::string error = ReadCheckInput(input, standardInput_, [&](std::string_view block) {
            // An empty block only asks whether to go on, which is false once the feed is
            // cancelled.
            if (block.empty()) return !feed_.Cancelled();
            const std::size_t from = pending.size();
            pending.append(block);
            // A zero byte would end the text there; a file may hold one anywhere.
            std::replace(pending.begin() + static_cast<std::ptrdiff_t>(from), pending.end(), '\0', '\n');
            // Only the new block can hold a new line end.
            const std::size_t last = std::string_view(pending).substr(from).rfind('\n');
            // No line end yet: the whole block waits in pending for the next one.
            if (last == std::string_view::npos) return true;
            // E.g. pending "a" plus the block "\nb" gives from 1, last 0 and end 1: "a\n" is fed
            // and "b" stays pending.
            const std::size_t end = from + last;
            open = Feed(std::string_view(pending).substr(0, end + 1));
            pending.erase(0, end + 1);
            return open;
        });
        // The tail after the last line end is fed only when the input was read to its end and the
        // feed is still open.
        if (open && error.empty()) open = Feed(pending);
        if (!error.empty()) {
            std::lock_guard guard(errorLock_);
            error_ = error;
        }
        // A read error or a closed feed also skips every later input.
        if (!open || !error.empty()) break;
    }
    countries_.Close();
    feed_.End();
}

bool CCheckReader::Feed(std::string_view text) {
    ImportBatch batch;
    model_.ParseImport(text, kImportText, batch);
    batch.SetBareKind(bareKind_);
    std::vector<CProxyRecord*> records;
    records.reserve(batch.records.size());
    for (const auto& record : batch.records) records.push_back(record.get());
    if (countries_.HasHandle()) {
        const std::vector<int> ids = countries_.CountriesOf(records);
        for (std::size_t i = 0; i < records.size(); ++i) records[i]->country = ids[i];
    }
    for (auto& record : batch.records) {
        // insert gives false for an identity already seen, in this input or an earlier one, and
        // that record never reaches the feed.
        if (!seen_.insert(ProxyIdentity(*record)).second) continue;
        // A false Push means the feed takes no more records; Body then stops reading.
        if (!feed_.Push(std::move(record))) return false;
    }
    return true;
}
