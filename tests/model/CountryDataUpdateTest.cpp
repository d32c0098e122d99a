/*
 * Tests UpdateCountryData end to end against a local LabServer. A download replaces the data
 * folder's copy only when it is a valid country database newer than the one in use; in every other
 * case the result gives the reason. UpdateBench writes a shipped database stamped kInUse, serves
 * one reply at a path and runs the update with a fetcher built from its settings. Separate tests
 * cover the time limit of a fetch against a server that drips its body, and the messages for an
 * empty address and for a refused connection.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "ModelFixture.h"
#include "download/CountryDataFetch.h"
#include "ListService.h"
#include "model/CountryData.h"
#include "model/CountryDataUpdate.h"
#include "model/CountryTable.h"
#include "platform/Paths.h"
#include "support/DripPeer.h"
#include "support/LabServer.h"
#include "support/MmdbWriter.h"
#include "support/TempDir.h"

namespace {

constexpr std::int64_t kInUse = 1781725910;  // 2026-06-17
constexpr std::int64_t kDay = 24 * 3600;

std::string Database(std::int64_t builtAt, const char* code8888 = "US") {
    MmdbWriter writer(MmdbWriter::Layout::kCountryCode, static_cast<std::uint64_t>(builtAt));
    writer.Add("8.8.8.0/24", code8888);
    writer.Add("9.9.9.0/24", "FR");
    return writer.Bytes();
}

struct UpdateBench {
    UpdateBench() {
        EXPECT_TRUE(server.Start());
        EXPECT_TRUE(WriteWholeFile(files.shipped, Database(kInUse)));
        settings.ProxyOption = 0;
    }
    CountryDataUpdateResult Update(const std::string& path) {
        // The page is set only when Update runs, so a test fills reply before calling it.
        server.SetPage(path, reply);
        return UpdateCountryData(server.Url(path), SettingsCountryDataFetcher(settings, {}, {}), files);
    }

    LabServer server{"127.0.0.62"};
    TempDir folder{"vantor-country"};
    // The legacy entry is empty. The data folder's copy sits in a subfolder that the first test
    // expects the update itself to create.
    CountryDataFiles files{folder.File("shipped.mmdb"), folder.File("data/countries.mmdb"), ""};
    CSettings settings;
    LabReply reply;
};

TEST(CountryDataUpdate, ANewerDatabaseReplacesTheDataAndTheListIsLookedUpAgain) {
    // A plain body and a gzipped body must leave identical bytes in the data folder's copy, the
    // unpacked database.
    for (bool gzip : {false, true}) {
        SCOPED_TRACE(gzip);
        UpdateBench bench;
        const std::string newer = Database(kInUse + kDay, "DE");
        bench.reply.contentType = "application/octet-stream";
        bench.reply.body = gzip ? CListService::Gzip(newer) : newer;

        ModelFixture f(bench.files);
        CProxyRecord* record = f.Add("8.8.8.8", "80");
        f.model.LookUpCountries();
        EXPECT_EQ(CountryCodeText(record->country), "US");

        const CountryDataUpdateResult result = bench.Update("/countries.mmdb");
        EXPECT_EQ(result.outcome, CountryDataUpdateResult::Outcome::kReplaced) << result.message;
        EXPECT_EQ(result.message, "Country data updated: built 2026-06-18 (the data in use was built 2026-06-17).");
        EXPECT_EQ(ReadWholeFile(bench.files.refreshed), newer);
        // No file with the ".new" suffix may be left beside the copy.
        EXPECT_FALSE(std::filesystem::exists(bench.files.refreshed + ".new"));
        // The update only replaces the file; the record shows the new country only after
        // LookUpCountriesAgain.
        f.model.LookUpCountriesAgain();
        EXPECT_EQ(CountryCodeText(record->country), "DE");
        EXPECT_EQ(DescribeCountryData(bench.files).builtAt, kInUse + kDay);
    }
}

// Whatever comes that is not a newer country database leaves the data in
// use as it was, with the reason.
TEST(CountryDataUpdate, ADamagedOrOlderDownloadLeavesTheDataUntouched) {
    // A valid newer database; the truncated and gzip cases below are cut from it or its gzipped
    // form.
    const std::string newer = Database(kInUse + kDay);
    const std::string gzipped = CListService::Gzip(newer);
    const struct {
        const char* name;
        int status;
        std::string body;
        const char* reason;
    } cases[] = {
        {"truncated", 200, newer.substr(0, newer.size() - 40), "the download is not a country database"},
        {"web page", 200, "<html>moved</html>", "the download is not a country database"},
        {"empty", 200, "", "it is empty"},
        {"not found", 404, "", "the server answered HTTP 404"},
        {"gzip cut short", 200, gzipped.substr(0, gzipped.size() / 2), "its gzip data is damaged or cut short"},
        {"older", 200, Database(kInUse - kDay),
         "the download (built 2026-06-16) is older than the data in use (built 2026-06-17)"},
        {"huge", 200, std::string(kCountryDataDownloadLimit + 1, 'x'), "the download is larger than 64 MB"},
        {"gzip bomb", 200, CListService::Gzip(std::string(kCountryDataUnpackedLimit + 1, '\0')),
         "it unpacks to more than 256 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateBench bench;
        // Placeholder contents that every refused update must leave byte for byte.
        const std::string before = "the data folder's copy";
        ASSERT_TRUE(CreateFolderPath(bench.folder.File("data")));
        ASSERT_TRUE(WriteWholeFile(bench.files.refreshed, before));
        bench.reply.status = c.status;
        bench.reply.body = c.body;
        const CountryDataUpdateResult result = bench.Update("/countries.mmdb");
        EXPECT_EQ(result.outcome, CountryDataUpdateResult::Outcome::kRefused);
        // rfind at position 0 checks that the message starts with the common prefix and the
        // reason; any text after the reason is allowed.
        EXPECT_EQ(result.message.rfind(std::string("The country data was not updated: ") + c.reason, 0), 0u)
            << result.message;
        EXPECT_EQ(ReadWholeFile(bench.files.refreshed), before);
        EXPECT_FALSE(std::filesystem::exists(bench.files.refreshed + ".new"));
    }
}

TEST(CountryDataUpdate, TheSameDatabaseIsAlreadyTheNewest) {
    UpdateBench bench;
    bench.reply.body = Database(kInUse);
    const CountryDataUpdateResult result = bench.Update("/countries.mmdb");
    EXPECT_EQ(result.outcome, CountryDataUpdateResult::Outcome::kAlreadyNewest);
    EXPECT_EQ(result.message, "The country data in use (built 2026-06-17) is already the newest.");
    // A download with the same build time as the data in use writes nothing at all, not even the
    // data folder's copy.
    EXPECT_FALSE(std::filesystem::exists(bench.files.refreshed));
}

// A server that drips its body, fast enough for the idle limit, ends at the
// download's time limit.
TEST(CountryDataUpdate, ADrippingServerEndsAtTheTimeLimit) {
    // The header promises a long body, so the download cannot finish before the limit is reached.
    DripPeer drip("127.0.0.62", 100, 1000000, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n");
    WebConnection direct;
    std::string bytes = "left over";
    const auto start = std::chrono::steady_clock::now();
    // The last argument is the time limit that the elapsed-time bounds below are checked against:
    // the fetch must end close to it, neither at once nor long after.
    const std::string problem =
        FetchCountryData("http://127.0.0.62:" + std::to_string(drip.Port()) + "/countries.mmdb", direct, {}, bytes, 2);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::seconds(6));
    EXPECT_EQ(problem, "the download failed (Timeout was reached)");
    // bytes starts non-empty and must be emptied on failure, so no partial body reaches the
    // caller.
    EXPECT_TRUE(bytes.empty());
}

TEST(CountryDataUpdate, NoAddressOrNoServer) {
    UpdateBench bench;
    RefusingPort refusing("127.0.0.62");
    const auto fetch = SettingsCountryDataFetcher(bench.settings, {}, {});
    // An empty address is refused before any fetch, and the message names the setting that holds
    // it.
    EXPECT_EQ(UpdateCountryData("", fetch, bench.files).message,
              "The country data was not updated: no address is set (CountryDataUrl). The data in use stays.");
    // A port that refuses connections ends in "the download failed", with the transfer library's
    // reason in parentheses.
    const CountryDataUpdateResult result = UpdateCountryData(
        "http://127.0.0.62:" + std::to_string(refusing.Port()) + "/countries.mmdb", fetch, bench.files);
    EXPECT_EQ(result.outcome, CountryDataUpdateResult::Outcome::kRefused);
    EXPECT_EQ(result.message.rfind("The country data was not updated: the download failed (", 0), 0u)
        << result.message;
}

}  // namespace
