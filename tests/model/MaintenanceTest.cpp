/*
 * Tests the list's maintenance commands (removing duplicates, timeouts, selected rows and
 * dangerous addresses) through a ModelFixture, checking the records left, the log lines and the
 * view afterwards. It also tests the dangerous-range table on its own. Range text goes through
 * ParseRangeTable and EncodeDangerousTable to bytes, CDangerousRanges loads those bytes, Held
 * reports whether the load was accepted, and IsDangerous or IsDangerousAddress answer lookups. One
 * test checks every lookup against a plain scan of the ranges, for an encoder-built table and for
 * a hand-written one, and another checks that damaged bytes hold nothing. The last test checks
 * that the window's list-changed call sees the removal's log line already written.
 */
#include <gtest/gtest.h>

#include "model/DangerousRanges.h"
#include "ModelFixture.h"

namespace {

// Text to table bytes in two steps, parse then encode; a failing step reports its error text and
// the test goes on with whatever bytes were produced.
std::string TableBytes(std::string_view text) {
    std::vector<AddressRange> ranges;
    std::string error;
    std::string bytes;
    EXPECT_TRUE(ParseRangeTable(text, ranges, error)) << error;
    EXPECT_TRUE(EncodeDangerousTable(ranges, bytes, error)) << error;
    return bytes;
}

// The ranges are returned only after Load; the EXPECT marks the test failed when the encoded bytes
// are refused, instead of leaving an empty table that would answer false to every lookup.
CDangerousRanges Held(std::string_view text) {
    const std::string bytes = TableBytes(text);
    CDangerousRanges ranges;
    ranges.Load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_TRUE(ranges.Held());
    return ranges;
}

TEST(Duplicates, PortsAreNormalisedAndTheFirstIsKept) {
    ModelFixture f;
    CProxyRecord* first = f.Add("1.2.3.4", "080");
    f.Add("1.2.3.4", "80");
    f.Add("1.2.3.4", "65616");  // 80 within 16 bits
    f.Add("5.6.7.8", "80");
    f.model.DeleteDuplicates();
    EXPECT_EQ(f.Addresses(), (std::vector<std::string>{"1.2.3.4:80", "5.6.7.8:80"}));
    EXPECT_EQ(f.list.master[0], first);
    EXPECT_NE(f.ui.LogText().find("Removed 2 duplicate proxies from the list.\r\n"), std::string::npos);
    // After the removal the view is the whole master list again.
    EXPECT_EQ(f.list.view, f.list.master);
    EXPECT_GE(f.host.listChecks, 2);
}

// Same address with another port, or another address with the same port, is not a duplicate; when
// nothing is removed, no line mentions duplicates at all.
TEST(Duplicates, NoDuplicatesNoLogLine) {
    ModelFixture f;
    f.Add("1.2.3.4", "80");
    f.Add("1.2.3.4", "81");
    f.Add("1.2.3.5", "80");
    f.model.RemoveDuplicates();
    EXPECT_EQ(f.list.master.size(), 3u);
    EXPECT_EQ(f.ui.LogText().find("duplicate"), std::string::npos);
}

// Only kStatusBad records go; the second call still writes its line with a count of 0, unlike
// DeleteSelected, which writes nothing when nothing is selected.
TEST(Maintenance, DeleteTimeoutsRemovesBadRecords) {
    ModelFixture f;
    f.Add("1.1.1.1", "80", kStatusBad);
    f.Add("2.2.2.2", "80", kStatusGood);
    f.Add("3.3.3.3", "80", kStatusBad);
    f.model.DeleteTimeouts();
    EXPECT_EQ(f.Addresses(), (std::vector<std::string>{"2.2.2.2:80"}));
    EXPECT_NE(f.ui.LogText().find("Removed 2 timeout proxies from the list.\r\n"), std::string::npos);
    f.model.DeleteTimeouts();
    EXPECT_NE(f.ui.LogText().find("Removed 0 timeout proxies from the list.\r\n"), std::string::npos);
}

TEST(Maintenance, DeleteSelectedRows) {
    ModelFixture f;
    for (int i = 0; i < 5; ++i) f.Add("10.0.0." + std::to_string(i), "80");
    f.model.ShowAllRefresh();
    RowSelection selection = {true, false, true, false, true};
    f.model.DeleteSelected(selection);
    EXPECT_EQ(f.Addresses(), (std::vector<std::string>{"10.0.0.1:80", "10.0.0.3:80"}));
    EXPECT_NE(f.ui.LogText().find("Removed 3 proxies from the list.\r\n"), std::string::npos);
    EXPECT_EQ(f.list.view, f.list.master);
    EXPECT_EQ(f.list.view[1]->index, 1u);

    // Nothing selected: nothing happens, no line.
    const std::string before = f.ui.LogText();
    f.model.DeleteSelected(RowSelection(2, false));
    EXPECT_EQ(f.ui.LogText(), before);

    // A busy host refuses the command with a message, and the list keeps both records.
    f.host.busy = true;
    f.model.DeleteSelected(RowSelection(2, true));
    EXPECT_EQ(f.list.master.size(), 2u);
    EXPECT_EQ(f.ui.Messages(), (std::vector<std::string>{"Can't operate the list while testing."}));
}

TEST(Maintenance, DeleteSelectedFromAFilteredView) {
    ModelFixture f;
    for (int i = 0; i < 4; ++i) f.Add("10.0.0." + std::to_string(i), "80");
    f.model.ShowAllRefresh();
    // A country filter shows rows 1 and 3 of the master list only.
    f.list.view = {f.list.master[1], f.list.master[3]};
    f.model.DeleteSelected({false, true});
    EXPECT_EQ(f.Addresses(), (std::vector<std::string>{"10.0.0.0:80", "10.0.0.1:80", "10.0.0.2:80"}));
}

TEST(Maintenance, SelectAllAndReverse) {
    RowSelection selection;
    CListModel::SelectAll(selection, 3);
    EXPECT_EQ(selection, (RowSelection{true, true, true}));
    selection = {true, false};
    // The shorter selection is first padded to 3 rows as unselected, then every flag is flipped:
    // {true, false, -} becomes {false, true, true}.
    CListModel::ReverseSelection(selection, 3);
    EXPECT_EQ(selection, (RowSelection{false, true, true}));
}

TEST(Dangerous, LookupFindsTheHeldRanges) {
    CDangerousRanges ten = Held("10.0.0.0 - 10.255.255.255\n");
    EXPECT_TRUE(ten.IsDangerous("10.1.2.3"));
    EXPECT_FALSE(ten.IsDangerous("11.0.0.1"));
    EXPECT_FALSE(ten.IsDangerous("9.255.255.255"));

    CDangerousRanges several = Held(
        "# comment line\n"
        "6.0.0.0/8\n7.0.0.0/8   # trailing comment\n"
        "21.0.0.0/8\n22.0.0.0/8\n"
        "30.1.0.0 - 30.1.255.255\n30.5.0.0/16\n"
        "214.0.0.0/7\n"
        "255.255.255.0/24\n");
    const struct {
        const char* ip;
        bool dangerous;
    } cases[] = {
        {"6.0.0.0", true},        {"6.255.255.255", true}, {"7.1.1.1", true},     {"8.8.8.8", false},
        {"21.3.3.3", true},       {"22.0.0.1", true},      {"23.0.0.1", false},   {"30.1.9.9", true},
        {"30.2.0.0", false},      {"30.5.255.255", true},  {"30.6.0.0", false},   {"214.1.1.1", true},
        {"215.255.0.1", true},   {"255.255.255.7", true}, {"0.0.0.1", false},    {"1.2.3.4", false},
        {"garbage", false},       {"", false},
    };
    // Text that isn't an address, including the empty string, is never dangerous.
    for (const auto& c : cases) EXPECT_EQ(several.IsDangerous(c.ip), c.dangerous) << c.ip;

}

// Ranges that cross first-octet boundaries, from the build tool or from a
// table made elsewhere (out of order, overlapping): every lookup answers as
// a plain scan of the ranges does.
TEST(Dangerous, LookupsEqualAScanOfTheRanges) {
    // The ranges cross first-octet boundaries, one lies inside another, and two sit at the very
    // ends of the address space.
    const std::vector<AddressRange> ranges = {
        {0x0A000000u, 0x0B0000FFu},  // 10.0.0.0 - 11.0.0.255
        {0x0C000000u, 0x0DFFFFFFu},  // 12.0.0.0/7
        {0x09FF0000u, 0x09FFFFFFu},  // 9.255.0.0/16
        {0x14000000u, 0x1E0A0000u},  // 20.0.0.0 - 30.10.0.0
        {0x1E000000u, 0x1E0000FFu},  // inside the one above
        {0xFFFFFF00u, 0xFFFFFFFFu},
        {0x00000000u, 0x00000000u},
    };
    // Reference answer: an address is dangerous when any range holds it, with no ordering or index
    // involved.
    auto scan = [&](uint32_t address) {
        for (const AddressRange& r : ranges)
            if (r.first <= address && address <= r.last) return true;
        return false;
    };
    std::vector<uint32_t> probes;
    for (const AddressRange& r : ranges)
        for (uint32_t edge : {r.first, r.last})
            for (int64_t d = -2; d <= 2; ++d) probes.push_back(static_cast<uint32_t>(edge + d));
    uint32_t x = 12345;
    // A linear congruential sequence from seed 12345 adds 20000 repeatable addresses spread over
    // the whole space; unsigned multiplication wraps modulo 2^32.
    for (int i = 0; i < 20000; ++i) probes.push_back(x = x * 1664525u + 1013904223u);
    auto dotted = [](uint32_t a) {
        return std::to_string(a >> 24) + "." + std::to_string(a >> 16 & 255) + "." + std::to_string(a >> 8 & 255) +
               "." + std::to_string(a & 255);
    };

    // A file as a foreign tool writes it: the ranges as they are, indexed
    // only by the first octet of each range.
    std::string foreign = "vnt";
    foreign.push_back('\0');
    // Writes a 32-bit value low byte first.
    auto u32 = [](std::string& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 255));
    };
    // After the four header bytes come a 32-bit value of 8 plus 8 per range, each range's first
    // and last, the range count, eight zero bytes, a byte 8 and 256 zero 32-bit entries, with the
    // ranges left unsorted.
    u32(foreign, static_cast<uint32_t>(8 + ranges.size() * 8));
    for (const AddressRange& r : ranges) {
        u32(foreign, r.first);
        u32(foreign, r.last);
    }
    u32(foreign, static_cast<uint32_t>(ranges.size()));
    foreign.append(8, '\0');
    foreign.push_back(8);
    for (int k = 0; k < 256; ++k) u32(foreign, 0);
    CDangerousRanges fromForeign;
    fromForeign.Load(reinterpret_cast<const uint8_t*>(foreign.data()), foreign.size());
    ASSERT_TRUE(fromForeign.Held());

    // The build tool's file: overlapping ranges are refused there, so the
    // range inside another is left out.
    std::vector<AddressRange> apart = ranges;
    apart.erase(apart.begin() + 4);
    std::string built;
    std::string error;
    ASSERT_TRUE(EncodeDangerousTable(apart, built, error)) << error;
    CDangerousRanges fromBuilt;
    fromBuilt.Load(reinterpret_cast<const uint8_t*>(built.data()), built.size());
    ASSERT_TRUE(fromBuilt.Held());

    // The foreign table is queried through the dotted text and the built one through the 32-bit
    // form, so both lookup paths are compared with the scan.
    for (uint32_t address : probes) {
        EXPECT_EQ(fromForeign.IsDangerous(dotted(address)), scan(address)) << dotted(address);
        EXPECT_EQ(fromBuilt.IsDangerousAddress(address), scan(address)) << dotted(address);
    }
    EXPECT_TRUE(fromBuilt.IsDangerous("11.0.0.255"));
    EXPECT_TRUE(fromBuilt.IsDangerous("13.200.1.1"));
    EXPECT_FALSE(fromBuilt.IsDangerous("11.0.1.0"));
}

TEST(Dangerous, MalformedTablesHoldNothing) {
    const std::string good = TableBytes("10.0.0.0/8\n");
    // Each copy of a good table has one byte changed in a different place; with the 20-byte prefix
    // and the empty string, every one of them must load as nothing held.
    std::string badMagic = good;
    badMagic[0] = 'V';
    std::string badTrailer = good;
    badTrailer[4] = static_cast<char>(0xF0);
    std::string badSize = good;
    badSize[8 + 8 + 12] = 16;
    std::string badIndex = good;
    badIndex[8 + 8 + 13 + 4 * 10] = 9;  // entry beyond the one range
    for (const std::string& bytes : {badMagic, badTrailer, badSize, badIndex, good.substr(0, 20), std::string()}) {
        CDangerousRanges ranges;
        ranges.Load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_FALSE(ranges.Held());
        // A table that isn't held treats every address as not dangerous.
        EXPECT_FALSE(ranges.IsDangerous("10.1.1.1"));
    }
    std::vector<AddressRange> parsed;
    std::string error;
    // Parsing refuses a prefix with bits set below the mask, a range whose end is before its
    // start, and an octet above 255; encoding refuses ranges that overlap, such as 10-20 and
    // 15-30.
    EXPECT_FALSE(ParseRangeTable("10.0.0.1/8\n", parsed, error));
    EXPECT_FALSE(ParseRangeTable("10.0.0.0 - 9.0.0.0\n", parsed, error));
    EXPECT_FALSE(ParseRangeTable("300.0.0.0/8\n", parsed, error));
    std::string bytes;
    EXPECT_FALSE(EncodeDangerousTable({{10, 20}, {15, 30}}, bytes, error));
}

TEST(Dangerous, DeleteDangerousUsesTheTableFile) {
    ModelFixture f;
    // The model reads the table from the DangerousIP.dat path given in the fixture's
    // ListModelPaths, which is inside the fixture's fresh folder.
    WriteWholeFile(f.folder.File("DangerousIP.dat"), TableBytes("10.0.0.0/8\n"));
    f.Add("10.1.2.3", "80");
    f.Add("11.0.0.1", "80");
    f.model.DeleteDangerous();
    EXPECT_EQ(f.Addresses(), (std::vector<std::string>{"11.0.0.1:80"}));
    EXPECT_NE(f.ui.LogText().find("Removed 1 dangerous (FBI/Army) proxies from the list.\r\n"), std::string::npos);
}

// Without a table file nothing is removed, but the line is still written with a count of 0.
TEST(Dangerous, MissingTableRemovesNothing) {
    ModelFixture f;
    f.Add("10.1.2.3", "80");
    f.model.DeleteDangerous();
    EXPECT_EQ(f.list.master.size(), 1u);
    EXPECT_NE(f.ui.LogText().find("Removed 0 dangerous (FBI/Army) proxies from the list.\r\n"), std::string::npos);
}

// The table built into the program folder holds the US DoD networks.
TEST(Dangerous, BuiltTableCoversTheDefenceNetworks) {
    // The table comes from BuildFolder, which is VANTOR_BUILD_DIR when that is set and the current
    // folder otherwise.
    CDangerousRanges built;
    built.Load(BuildFolder() + "/DangerousIP.dat");
    ASSERT_TRUE(built.Held());
    for (const char* ip : {"6.1.1.1", "11.0.0.1", "55.9.9.9", "214.3.2.1", "215.255.255.255", "30.0.0.1"})
        EXPECT_TRUE(built.IsDangerous(ip)) << ip;
    for (const char* ip : {"8.8.8.8", "1.1.1.1", "216.0.0.1", "127.0.0.1"}) EXPECT_FALSE(built.IsDangerous(ip)) << ip;
}

}  // namespace

namespace {

// The list-changed check (which drops a removed active proxy and logs so)
// comes after the removal's own line.
TEST(Maintenance, ListChangedCheckFollowsTheRemovalLine) {
    // ListChanged is overridden to copy the log at the moment of the call, so the log line must
    // already be there when the model makes that call.
    struct OrderHost : RecordingListHost {
        explicit OrderHost(RecordingUi& ui) : ui_(ui) {}
        void ListChanged() override { logAtCheck = ui_.LogText(); }
        RecordingUi& ui_;
        std::string logAtCheck;
    };
    TempDir folder;
    CSettings settings;
    RecordingUi ui;
    OrderHost host(ui);
    CProxyList list;
    // The model is built by hand rather than with ModelFixture because the fixture's host is a
    // plain RecordingListHost; the country data and the fetcher are left empty.
    CListModel model(list, settings, ui, host,
                     ListModelPaths{folder.File("list.dat"), {}, folder.File("DangerousIP.dat")}, {});
    for (const char* ip : {"1.1.1.1", "2.2.2.2"}) {
        auto record = std::make_unique<CProxyRecord>();
        record->SetIp(ip);
        record->SetPort("80");
        record->status = kStatusBad;
        list.Append(std::move(record));
    }
    model.DeleteTimeouts();
    EXPECT_NE(host.logAtCheck.find("Removed 2 timeout proxies from the list.\r\n"), std::string::npos);
}

}  // namespace
