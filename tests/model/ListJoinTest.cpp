// A download's batch joined to the list off the window thread must leave
// exactly what appending it and the show-all refresh leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelFixture.h"
#include "model/ListJoin.h"

namespace {

// The list a download finds: every status, a damaged one, records whose
// status the list-changed check corrects, tested and untested ones.
void FillEarlier(ModelFixture& f, size_t extra) {
    const int statuses[] = {kStatusBad, kStatusReady, kStatusUnknown, kStatusActive, kStatusGood, 9, kStatusGood};
    int n = 0;
    for (int status : statuses) {
        CProxyRecord* r = f.Add("10.0.0." + std::to_string(++n), "80", status);
        r->latency = n % 3 == 0 ? 700 : kNotKnown;
        r->anonymity = n % 2 == 0 ? 2 : kNotKnown;
    }
    for (size_t i = 0; i < extra; ++i)
        f.Add("10.1." + std::to_string(i / 250 % 250) + "." + std::to_string(i % 250 + 1), "81",
              i % 5 == 0 ? kStatusGood : kStatusUnknown)
            ->latency = i % 5 == 0 ? 300 : kNotKnown;
}

// Every record's address, number, master number, status and counters.
std::vector<std::string> Snapshot(const ModelFixture& f) {
    std::vector<std::string> out;
    for (const CProxyRecord* r : f.list.master)
        out.push_back(r->AddressText() + " " + std::to_string(r->index) + "/" + std::to_string(r->index2) + " " +
                      std::to_string(r->status));
    out.push_back("master==view " + std::to_string(f.list.master == f.list.view));
    out.push_back("working " + std::to_string(f.list.working) + " anonymous " + std::to_string(f.list.anonymous));
    return out;
}

// The window's list-changed check as far as the list goes: every record of
// the view is checked and counted again.
struct RecountingFixture : ModelFixture {
    RecountingFixture() : ModelFixture(BuildFolder() + "/no-such-ip2country.dat") {
        host.onListChanged = [this] { list.Recount(settings.Items()); };
    }
};

}  // namespace

TEST(ListJoin, GivesWhatAppendingAndTheRefreshGive) {
    struct Case {
        const char* name;
        size_t extra;  // more earlier records: past one slice of the window thread's steps
        std::string text;
        int source;
    };
    const std::string service = "\r\n7.7.7.1:80 2 US\r\n7.7.7.2:81 1 DE\r\n7.7.7.3:82 2 FR\r\n";
    const Case cases[] = {
        {"plain text into a mixed list", 0, "1.1.1.1:80 2.2.2.2:81\r\n3.3.3.3:82", kImportText},
        {"a service list into a mixed list", 0, service, kImportServiceWorking},
        {"a service list into a list longer than a slice", CListJoin::kSlice + 1000, service, kImportServiceWorking},
        {"nothing into a mixed list", 0, "no proxies here", kImportText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir folder("vantor-join");
        const std::string path = folder.File("list.txt");
        RecountingFixture appended;
        RecountingFixture joined;
        FillEarlier(appended, c.extra);
        FillEarlier(joined, c.extra);
        if (c.source != kImportText) WriteWholeFile(path, c.text);
        const std::string source = c.source == kImportText ? c.text : path;

        ImportBatch reference;
        ASSERT_GE(appended.model.ParseImport(source, c.source, reference), 0);
        const int added = appended.model.AddImported(std::move(reference), true);

        ImportBatch batch;
        ASSERT_GE(joined.model.ParseImport(source, c.source, batch), 0);
        CListJoin join(std::move(batch));
        int noteCalls = 1;
        while (!join.NoteList(joined.list, joined.settings.Items())) ++noteCalls;
        join.Arrange();
        while (!join.NumberEarlier()) {
        }
        EXPECT_EQ(joined.model.FinishJoin(join), added);
        joined.model.CheckJoin(join);

        EXPECT_EQ(noteCalls, int(joined.list.master.size() - added) / int(CListJoin::kSlice) + 1);
        EXPECT_EQ(Snapshot(joined), Snapshot(appended));
        EXPECT_EQ(joined.host.filterText, appended.host.filterText);
        EXPECT_EQ(joined.ui.LogText(), appended.ui.LogText());

        // The window's check takes the join's counts as they are.
        EXPECT_EQ(join.Working(), appended.list.working);
        EXPECT_EQ(join.Anonymous(), appended.list.anonymous);
    }
}

TEST(ListJoin, AnUnfinishedJoinLeavesTheListAsItWas) {
    RecountingFixture f;
    FillEarlier(f, 0);
    const std::vector<std::string> before = Snapshot(f);
    {
        ImportBatch batch;
        ASSERT_EQ(f.model.ParseImport("1.1.1.1:80 2.2.2.2:81", kImportText, batch), 2);
        CListJoin join(std::move(batch));
        ASSERT_TRUE(join.NoteList(f.list, f.settings.Items()));
        join.Arrange();
        // The window closed here: the last two steps never run.
    }
    EXPECT_EQ(Snapshot(f), before);
}
