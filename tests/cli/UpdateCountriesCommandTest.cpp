// "vantor update-countries" run as its own process against a loopback
// server: a newer database replaces the data folder's copy and the saved
// list is looked up again; anything else leaves both alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ListService.h"
#include "cli/VantorProcess.h"
#include "doubles/RecordingUi.h"
#include "model/CountryTable.h"
#include "model/ListFile.h"
#include "model/ProxyList.h"
#include "support/LabServer.h"
#include "support/MmdbWriter.h"
#include "support/TempDir.h"

namespace {

// The "gzip-compressed and newer" and "the same again" cases expect this build time to appear as
// 2030-01-01 in the program's messages.
constexpr std::uint64_t kYear2030 = 1893456000;  // 2030-01-01, newer than any shipped data

std::string Database(std::uint64_t builtAt) {
    MmdbWriter writer(MmdbWriter::Layout::kCountryCode, builtAt);
    writer.Add("198.51.100.0/24", "FR");
    return writer.Bytes();
}

class UpdateCountriesLab : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lab.Start());
        // Every case serves its body at this lab page, except where --url points elsewhere.
        ASSERT_TRUE(WriteLabSettings(lab, home.Path(), [this](CSettings& s) {
            s.CountryDataUrl = lab.Url("/countries.mmdb");
        }));
        // A saved list whose one record has no country yet.
        CProxyList list;
        auto record = std::make_unique<CProxyRecord>();
        record->SetIp("198.51.100.7");
        record->SetPort("8080");
        // -1 is the untouched value that every case without a replacement expects to read back.
        record->country = -1;
        list.Append(std::move(record));
        ASSERT_TRUE(CListFileStore(ListPath()).Save(list));
    }

    std::string DataFile() const { return home.Path() + "/data/VNT/countries.mmdb"; }
    std::string ListPath() const { return home.Path() + "/data/VNT/list.dat"; }
    int SavedCountry() {
        CProxyList list;
        RecordingUi ui;
        CListFileStore(ListPath()).Load(list, ui);
        // -2 for a missing or empty list can never match the -1 of an untouched record, so losing
        // the list fails the check.
        return list.master.empty() ? -2 : list.master.front()->country;
    }
    VantorRun Run(std::vector<std::string> args) {
        VantorLaunch l;
        l.args = std::move(args);
        // Data and home point into the temporary folder, so the process reads the settings and
        // list written in SetUp; the display variables are set empty.
        l.env = {"XDG_DATA_HOME=" + home.Path() + "/data", "HOME=" + home.Path(),
                 "XDG_RUNTIME_DIR=" + home.Path(), "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
        return RunVantor(l);
    }

    TempDir home{"vantor-countries"};
    LabServer lab{"127.0.0.64"};
};

TEST_F(UpdateCountriesLab, OutcomesAndExitStatus) {
    const std::string newer = Database(kYear2030);
    const struct {
        const char* name;
        std::string body;
        std::vector<std::string> args;
        int status;
        const char* says;
        bool replaced;
    } cases[] = {
        {"truncated", newer.substr(0, newer.size() / 2), {"update-countries"}, 1,
         "The country data was not updated: the download is not a country database", false},
        {"unknown argument", newer, {"update-countries", "--now"}, 2, "vantor: unknown argument '--now'", false},
        {"another address", "", {"update-countries", "--url", "http://127.0.0.64:9/none.mmdb"}, 1,
         "The country data was not updated: the download failed (", false},
        {"gzip-compressed and newer", CListService::Gzip(newer), {"update-countries"}, 0,
         "Country data updated: built 2030-01-01", true},
        {"the same again", newer, {"update-countries"}, 0,
         "The country data in use (built 2030-01-01) is already the newest.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LabReply reply;
        reply.contentType = "application/octet-stream";
        reply.body = c.body;
        lab.SetPage("/countries.mmdb", reply);
        const VantorRun run = Run(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // All outcomes, including success, are reported on standard error only.
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_EQ(std::filesystem::exists(DataFile()), c.replaced);
        EXPECT_EQ(SavedCountry(), c.replaced ? CountryIdByCode("FR") : -1);
    }
    // The file holds the uncompressed bytes although the fourth case served them gzip-compressed,
    // and the fifth case left them as they were.
    EXPECT_EQ(ReadWholeFile(DataFile()), newer);
}

}  // namespace
