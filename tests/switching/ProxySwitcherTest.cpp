/*
 * Drives the proxy switcher through the SwitcherTest fixture. Each test adds records to the shared
 * list, picks rows on the fake host and sends commands or events to the switcher, then checks the
 * outcome: the active proxy, record statuses, the switch list, log and message text, the last
 * message pushed to the Firefox add-on and the GNOME proxy keys the desktop backend wrote. When a
 * speed check or the auto-switch timer must run first, the host's loop is pumped with
 * PumpUntilChecked or PumpUntilSwitched before asserting. Tests that change settings call Make()
 * before use or tell the live switcher through OnSettingsChanged.
 */
#include <sys/stat.h>

#include <algorithm>

#include "SwitcherFixture.h"
#include "browser/FirefoxHostProtocol.h"
#include "model/ListFile.h"
#include "model/ListFileFormat.h"
#include "platform/proxy/none/NoSystemProxy.h"
#include "support/TempDir.h"

namespace {
// Substring test, used where the log has gathered several lines and only one of them matters.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
}  // namespace

TEST_F(SwitcherTest, SetActiveTwiceOnOneRowTurnsTheProxyOff) {
    // Three rows so the chosen one, row 1, is neither first nor last.
    auto r = AddRecords(list, {"10.0.0.1:8080", "10.0.0.5:3128", "10.0.0.3:80"});
    Select({1});
    ASSERT_TRUE(switcher->HandleCommand(ID_SET_ACTIVE));
    EXPECT_EQ(switcher->ActiveProxy(), r[1]);
    EXPECT_EQ(r[1]->status, kStatusActive);
    EXPECT_EQ(switcher->SwitchList(), std::vector<CProxyRecord*>{r[1]});
    EXPECT_EQ(ui.LogText(), "Set 10.0.0.5:3128 as current active proxy.\r\n");
    // The add-on message is three CRLF-ended fields: the in-use flag, the host and the port, as
    // FirefoxStateMessage builds them later in this file.
    EXPECT_EQ(LastPush(), "1\r\n10.0.0.5\r\n3128\r\n");
    // A null scheme reads the top-level mode key. Both the https and http keys carry the chosen
    // address.
    EXPECT_EQ(GnomeProxyString(nullptr, "mode"), "manual");
    EXPECT_EQ(GnomeProxyString("https", "host"), "10.0.0.5");
    EXPECT_EQ(GnomeProxyInt("http", "port"), 3128);

    // A double click on the row that is already active counts as a second set-active. It turns the
    // proxy off, returns the row to Ready and pushes the direct-connection message.
    switcher->OnListDoubleClick();
    EXPECT_EQ(switcher->ActiveProxy(), nullptr);
    EXPECT_EQ(r[1]->status, kStatusReady);
    EXPECT_TRUE(Contains(ui.LogText(), "You are not using any proxies now.\r\n"));
    EXPECT_EQ(LastPush(), "0\r\n--\r\n--\r\n");
    EXPECT_EQ(GnomeProxyString(nullptr, "mode"), "none");
    // The desktop is as the user left it, down to the address they had
    // (here none); Vantor's address does not stay behind.
    EXPECT_EQ(GnomeProxyString("http", "host"), "");
    EXPECT_EQ(GnomeProxyInt("https", "port"), 0);
}

// Fixes the order of side effects: row redraw, log line, the two timers, then the desktop proxy.
TEST_F(SwitcherTest, AnActiveChangeHasItsEffectsInOrder) {
    AddRecords(list, {"10.0.0.1:8080", "10.0.0.2:8080"});
    Select({1});
    switcher->HandleCommand(ID_SET_ACTIVE);
    EXPECT_EQ(host.Events(), (std::vector<std::string>{"redraw 1", "log Set 10.0.0.2:8080 as current active proxy.\r\n",
                                                        "timer 2", "timer 5", "desktop proxy 10.0.0.2:8080"}));
    host.ClearEvents();
    Select({0});
    switcher->HandleCommand(ID_SET_ACTIVE);
    // On the second change the old active row 1 is redrawn before the new row 0, and the desktop
    // change still comes last.
    EXPECT_EQ(host.Events(), (std::vector<std::string>{"redraw 1", "redraw 0",
                                                        "log Set 10.0.0.1:8080 as current active proxy.\r\n",
                                                        "timer 2", "timer 5", "desktop proxy 10.0.0.1:8080"}));
}

// Each command that needs a selection shows its own message and does nothing else when no row is
// picked.
TEST_F(SwitcherTest, CommandsWithoutASelectionAreRefused) {
    AddRecords(list, {"10.0.0.1:8080"});
    struct Case {
        int id;
        const char* message;
    } cases[] = {{ID_SET_ACTIVE, "Please select a proxy to set it as the active proxy."},
                 {ID_ENABLE_AUTO_SWITCH, "Please select some proxies to enable them for auto switching."}};
    for (const Case& c : cases) {
        switcher->HandleCommand(c.id);
        ASSERT_FALSE(ui.Messages().empty());
        EXPECT_EQ(ui.Messages().back(), c.message);
    }
    // An index past the last row counts as no selection. It adds a third message and leaves the
    // active proxy, the desktop and the row's status as AddRecords left them.
    host.selection = {7};  // a row that is not there
    switcher->HandleCommand(ID_SET_ACTIVE);
    EXPECT_EQ(ui.Messages().size(), 3u);
    EXPECT_EQ(switcher->ActiveProxy(), nullptr);
    EXPECT_TRUE(desktop->changes.empty());
    EXPECT_EQ(list.master[0]->status, kStatusGood);
}

// NextProxy returns 1 once it has started a switch. The active proxy only changes after the speed
// check, so each turn is pumped before it is read.
TEST_F(SwitcherTest, NextProxyGoesRoundTheSwitchList) {
    auto r = AddRecords(list, {"10.0.0.1:81", "10.0.0.2:82", "10.0.0.3:83"});
    Select({0, 1, 2});
    switcher->HandleCommand(ID_ENABLE_AUTO_SWITCH);
    ASSERT_EQ(switcher->SwitchList(), (std::vector<CProxyRecord*>{r[0], r[1], r[2]}));
    std::vector<CProxyRecord*> order;
    // Four turns over three entries wrap to the start: r0, r1, r2, then r0 again. The proxy it
    // leaves drops back to Ready.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(switcher->NextProxy(), 1);
        ASSERT_TRUE(PumpUntilChecked());
        order.push_back(switcher->ActiveProxy());
        EXPECT_EQ(GnomeProxyString("http", "host"), switcher->ActiveProxy()->ip);
    }
    EXPECT_EQ(order, (std::vector<CProxyRecord*>{r[0], r[1], r[2], r[0]}));
    EXPECT_EQ(r[2]->status, kStatusReady);
    EXPECT_EQ(r[0]->status, kStatusActive);
    // A proxy whose last test failed gets no turn and no probe.
    r[1]->latency = -1;
    switcher->ListChanged();
    const size_t probes = speedCheck->Probed().size();
    EXPECT_EQ(switcher->NextProxy(), 1);
    ASSERT_TRUE(PumpUntilChecked());
    EXPECT_EQ(switcher->ActiveProxy(), r[2]);
    EXPECT_EQ(speedCheck->Probed().size(), probes + 1);
    EXPECT_EQ(speedCheck->Probed().back(), "10.0.0.3:83");
}

// With nothing selected the switch list is empty, so NextProxy returns 0 and touches nothing.
TEST_F(SwitcherTest, NextProxyWithOneOrNoEntry) {
    auto r = AddRecords(list, {"10.0.0.1:81"});
    EXPECT_EQ(switcher->NextProxy(), 0);
    EXPECT_TRUE(desktop->changes.empty());
    Select({0});
    switcher->HandleCommand(ID_SET_ACTIVE);
    // Set-active put the one record on the switch list. NextProxy now rechecks that same record,
    // and the desktop changes only once because the proxy never changes.
    EXPECT_EQ(switcher->NextProxy(), 1);
    ASSERT_TRUE(PumpUntilChecked());
    // The only proxy passed its check again: the desktop stays on it.
    EXPECT_EQ(switcher->ActiveProxy(), r[0]);
    ASSERT_EQ(desktop->changes.size(), 1u);
    EXPECT_EQ(desktop->changes[0].what, "desktop proxy 10.0.0.1:81");
}

TEST_F(SwitcherTest, EnableTogglesInSelectionOrder) {
    auto r = AddRecords(list, {"10.0.0.1:81", "10.0.0.2:82", "10.0.0.3:83"});
    // Rows are enabled in the order they were picked, 2, 0, 1, and the switch list keeps that
    // order.
    Select({2, 0, 1});
    switcher->HandleCommand(ID_ENABLE_AUTO_SWITCH);
    EXPECT_EQ(switcher->SwitchList(), (std::vector<CProxyRecord*>{r[2], r[0], r[1]}));
    // The window's Switch counter is not the switch list's size: nothing
    // raises it, and the list file holds it as 0.
    EXPECT_EQ(list.switchCount, 0);
    // Saving the list to a temporary file and parsing it back shows the stored switch counter is
    // also 0 while three records are saved.
    TempDir folder("vantor-switch-count");
    CListFileStore store(folder.File("list.dat"));
    ASSERT_TRUE(store.Save(list));
    const std::string bytes = ReadWholeFile(folder.File("list.dat"));
    const ParsedListFile saved = ParseListFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(saved.header.switchCount, 0);
    EXPECT_EQ(saved.records.size(), 3u);

    // Toggling r1 off sets its status by the working rule. A latency of -1 makes it Bad, not
    // Ready. The switch list is rebuilt in list order, which gives r0 then r2.
    r[1]->latency = -1;  // tested bad since it was enabled
    Select({1});
    EXPECT_EQ(switcher->CommandState(ID_ENABLE_AUTO_SWITCH).label, "Disable for auto switching");
    switcher->HandleCommand(ID_ENABLE_AUTO_SWITCH);
    EXPECT_EQ(r[1]->status, kStatusBad);  // the working rule decides again
    EXPECT_EQ(switcher->SwitchList(), (std::vector<CProxyRecord*>{r[0], r[2]}));  // rebuilt in list order
    EXPECT_EQ(switcher->CommandState(ID_ENABLE_AUTO_SWITCH).label, "Enable for auto switching");

    // The active proxy stays active when toggled.
    Select({0});
    switcher->HandleCommand(ID_SET_ACTIVE);
    // The enable command is greyed out when the active row is selected. Handling it anyway leaves
    // the row Active and still active.
    EXPECT_EQ(switcher->CommandState(ID_ENABLE_AUTO_SWITCH).enabled, false);
    switcher->HandleCommand(ID_ENABLE_AUTO_SWITCH);
    EXPECT_EQ(r[0]->status, kStatusActive);
    EXPECT_EQ(switcher->ActiveProxy(), r[0]);
}

// Fifteen records with row 0 active and rows 1 to 14 enabled, so the switch list holds all 15.
TEST_F(SwitcherTest, TrayMenuShowsElevenNewestAndTheActiveOne) {
    std::vector<std::string> addresses;
    for (int i = 1; i <= 15; ++i) addresses.push_back("10.0.1." + std::to_string(i) + ":8080");
    auto r = AddRecords(list, addresses);
    Select({0});
    switcher->HandleCommand(ID_SET_ACTIVE);
    std::vector<int> rest;
    for (int i = 1; i < 15; ++i) rest.push_back(i);
    Select(rest);
    switcher->HandleCommand(ID_ENABLE_AUTO_SWITCH);
    ASSERT_EQ(switcher->SwitchList().size(), 15u);

    std::vector<TraySwitchEntry> entries = switcher->TrayEntries();
    ASSERT_EQ(entries.size(), 12u);
    EXPECT_EQ(entries[0].id, 32807);
    EXPECT_EQ(entries[0].label, "10.0.1.15:8080");
    EXPECT_FALSE(entries[0].checked);
    EXPECT_EQ(entries[10].label, "10.0.1.5:8080");
    EXPECT_EQ(entries[11].id, 32818);
    EXPECT_EQ(entries[11].label, "10.0.1.1:8080");
    EXPECT_TRUE(entries[11].checked);
    // A tray id's command state carries the same label and check mark as its menu entry.
    SwitchCommandState state = switcher->CommandState(32818);
    EXPECT_EQ(state.label, "10.0.1.1:8080");
    EXPECT_EQ(state.checked, true);

    // Choosing 32807 makes r14 active and sets r0 back to Ready. r14 is already among the newest,
    // so no extra active entry is added (11 entries) and the first entry is checked.
    switcher->HandleCommand(32807);
    EXPECT_EQ(switcher->ActiveProxy(), r[14]);
    EXPECT_EQ(r[0]->status, kStatusReady);
    EXPECT_EQ(switcher->TrayEntries().size(), 11u);
    EXPECT_TRUE(switcher->TrayEntries()[0].checked);
    switcher->HandleCommand(32807);  // the checked entry turns the proxy off
    EXPECT_EQ(switcher->ActiveProxy(), nullptr);
    switcher->HandleCommand(32809);
    EXPECT_EQ(switcher->ActiveProxy(), r[12]);
    switcher->HandleCommand(ID_DIRECT_CONNECTION);
    EXPECT_EQ(switcher->ActiveProxy(), nullptr);
    EXPECT_EQ(switcher->CommandState(ID_DIRECT_CONNECTION).checked, true);
    EXPECT_EQ(GnomeProxyString(nullptr, "mode"), "none");
}

// The switch list holds r0 and r1, and NextProxy has made r0 active.
TEST_F(SwitcherTest, TrayIdBeyondTheSwitchListChangesNothing) {
    auto r = AddRecords(list, {"10.0.0.1:81", "10.0.0.2:82", "10.0.0.3:83"});
    Select({0, 1});
    switcher->HandleCommand(ID_ENABLE_AUTO_SWITCH);
    switcher->NextProxy();
    ASSERT_TRUE(PumpUntilChecked());
    std::string log = ui.LogText();
    size_t changes = desktop->changes.size();
    // 32809, the third slot, and higher ids fall past a two-entry list. They count as handled but
    // change nothing: no log line and no desktop change.
    for (int id : {32809, 32812, 32817}) EXPECT_TRUE(switcher->HandleCommand(id));
    EXPECT_EQ(switcher->ActiveProxy(), r[0]);
    EXPECT_EQ(ui.LogText(), log);
    EXPECT_EQ(desktop->changes.size(), changes);
    // 32806 lies below the first tray id, so the switcher does not claim it and HandleCommand
    // returns false.
    EXPECT_FALSE(switcher->HandleCommand(32806));  // not a switching command
}

// With no interval set, auto switching opens the settings page exactly once. The host's default
// answer cancels it, so only a message is shown and no status changes.
TEST_F(SwitcherTest, AutomaticSwitchingAsksForAnInterval) {
    AddRecords(list, {"10.0.0.1:81", "10.0.0.2:82"});
    Select({0, 1});
    switcher->HandleCommand(ID_AUTO_SWITCHING);  // Cancel on the settings page
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{"Please set the auto switching interval."});
    std::vector<std::string> events = host.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "settings page"), 1);
    EXPECT_FALSE(switcher->AutoSwitching());
    EXPECT_EQ(list.master[0]->status, kStatusGood);

    // The host now answers with a 30 second interval, so the same command starts switching, logs
    // the interval and asks the host to sort as its last event.
    CSettings withInterval = settings;
    withInterval.SwitchInterval = 30;
    host.settingsAnswer = withInterval;
    switcher->HandleCommand(ID_AUTO_SWITCHING);
    EXPECT_TRUE(switcher->AutoSwitching());
    EXPECT_TRUE(Contains(ui.LogText(), "Start auto switching at the interval of 30 seconds.\r\n"));
    EXPECT_EQ(host.Events().back(), "sort");
    EXPECT_EQ(switcher->CommandState(ID_AUTO_SWITCHING).checked, true);

    // A second press stops auto switching and goes direct, logging both lines in that order.
    switcher->HandleCommand(ID_AUTO_SWITCHING);
    EXPECT_FALSE(switcher->AutoSwitching());
    EXPECT_TRUE(Contains(ui.LogText(), "Stop automatically switching proxies.\r\nYou are not using any proxies now.\r\n"));
}

TEST_F(SwitcherTest, AutomaticSwitchingNeedsTwoProxies) {
    // The interval is set before Make(), so the settings page is not involved and only the count
    // check applies.
    settings.SwitchInterval = 5;
    Make();
    auto r = AddRecords(list, {"10.0.0.1:81", "10.0.0.2:82"});
    Select({1});
    // The selected row is enabled for switching before the check for two proxies refuses. It stays
    // Ready and on the switch list.
    switcher->HandleCommand(ID_AUTO_SWITCHING);
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{"Please select at least 2 proxies for auto switching."});
    EXPECT_FALSE(switcher->AutoSwitching());
    EXPECT_EQ(r[1]->status, kStatusReady);  // stays enabled
    EXPECT_EQ(switcher->SwitchList(), std::vector<CProxyRecord*>{r[1]});
}

TEST_F(SwitcherTest, HotKeyEnablesTheSelectionAndSwitches) {
    auto r = AddRecords(list, {"10.0.0.1:81", "10.0.0.2:82", "10.0.0.3:83"});
    Select({2});
    // A single selected row is refused with a message and no switch happens.
    switcher->OnHotKey();
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{"Please select at least 2 proxies for switching."});
    EXPECT_EQ(switcher->ActiveProxy(), nullptr);

    Select({2, 0});
    // The queued "yes" answers the question about moving the selection to the top, which makes the
    // host sort.
    ui.QueueAnswer(true);
    switcher->OnHotKey();
    EXPECT_EQ(ui.Questions(), std::vector<std::string>{"Do you want to make the selected proxies on top?"});
    std::vector<std::string> events = host.Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "sort"), events.end());
    ASSERT_TRUE(PumpUntilChecked());
    // The first switch goes to the switch list's first entry, r2, because rows were picked as 2
    // then 0.
    EXPECT_EQ(switcher->ActiveProxy(), r[2]);  // first of the switch list
    // The switch list already holds two entries, so the hot key just moves on to r0 without asking
    // again.
    switcher->OnHotKey();  // two entries now: no question, just the next one
    EXPECT_EQ(ui.Questions().size(), 1u);
    ASSERT_TRUE(PumpUntilChecked());
    EXPECT_EQ(switcher->ActiveProxy(), r[0]);
}

TEST_F(SwitcherTest, HotKeyDoesNotAskWhileBusy) {
    AddRecords(list, {"10.0.0.1:81", "10.0.0.2:82"});
    // A busy host suppresses the question, but the hot key still enables the rows and switches.
    host.busy = 1;
    Select({0, 1});
    switcher->OnHotKey();
    EXPECT_TRUE(ui.Questions().empty());
    ASSERT_TRUE(PumpUntilChecked());
    EXPECT_NE(switcher->ActiveProxy(), nullptr);
}

TEST_F(SwitcherTest, DeletingTheActiveProxyGoesDirect) {
    auto r = AddRecords(list, {"10.0.0.1:81", "10.0.0.2:82", "10.0.0.3:83"});
    Select({0, 1, 2});
    switcher->HandleCommand(ID_ENABLE_AUTO_SWITCH);
    Select({1});
    switcher->HandleCommand(ID_SET_ACTIVE);
    ASSERT_EQ(GnomeProxyString(nullptr, "mode"), "manual");

    // The switcher is told before the records are deleted, then ListChanged sees the active proxy
    // gone.
    switcher->ForgetRecords({r[1]});
    DeleteRecords(list, {r[1]});
    switcher->ListChanged();
    EXPECT_TRUE(Contains(ui.LogText(),
                         "Current active proxy is removed from the list.\r\nYou are now using direct connection.\r\n"));
    EXPECT_EQ(switcher->ActiveProxy(), nullptr);
    // The deleted record leaves the switch list, the Firefox mode drops to 0, the desktop goes to
    // none and the working count becomes 2.
    EXPECT_EQ(switcher->SwitchList(), (std::vector<CProxyRecord*>{r[0], r[2]}));
    EXPECT_EQ(switcher->FirefoxMode(), 0);
    EXPECT_EQ(LastPush(), "0\r\n--\r\n--\r\n");
    EXPECT_EQ(GnomeProxyString(nullptr, "mode"), "none");
    EXPECT_EQ(list.working, 2);
}

TEST_F(SwitcherTest, ARemovalTheSwitcherWasNotToldOfStillGoesDirect) {
    auto r = AddRecords(list, {"10.0.0.1:81", "10.0.0.2:82"});
    Select({0});
    switcher->HandleCommand(ID_SET_ACTIVE);
    // The row leaves the view without ForgetRecords being called, and the view is renumbered.
    list.view.erase(list.view.begin());  // filtered away, or deleted without notice
    Renumber(list);
    switcher->ListChanged();
    // ListChanged still finds the active proxy missing from the view and goes direct. The record
    // itself is untouched, so its status stays Active.
    EXPECT_EQ(switcher->ActiveProxy(), nullptr);
    EXPECT_EQ(GnomeProxyString(nullptr, "mode"), "none");
    EXPECT_EQ(r[0]->status, kStatusActive);
}

TEST_F(SwitcherTest, EmptyingTheListGoesDirect) {
    AddRecords(list, {"10.0.0.1:81", "10.0.0.2:82"});
    settings.SwitchInterval = 60;
    Make();
    Select({0, 1});
    switcher->HandleCommand(ID_AUTO_SWITCHING);
    // Waits until the active proxy moves off nullptr, that is, the first automatic switch.
    ASSERT_TRUE(PumpUntilSwitched(nullptr));  // the first switch
    ASSERT_EQ(GnomeProxyString(nullptr, "mode"), "manual");

    // The switcher is warned before the list is cleared, then ListChanged finishes the reset.
    switcher->OnListEmptied();
    list.Clear();
    switcher->ListChanged();
    EXPECT_FALSE(switcher->AutoSwitching());
    EXPECT_EQ(switcher->ActiveProxy(), nullptr);
    EXPECT_TRUE(switcher->SwitchList().empty());
    EXPECT_EQ(GnomeProxyString(nullptr, "mode"), "none");
    EXPECT_EQ(LastPush(), "0\r\n--\r\n--\r\n");
    // No posted work is left to run, so no timer can bring a proxy back.
    EXPECT_EQ(host.RunPosted(), 0);
}

TEST_F(SwitcherTest, AJoinedListIsCheckedThroughTheRecordsListedBefore) {
    auto r = AddRecords(list, {"10.0.0.1:81", "10.0.0.2:82", "10.0.0.3:83"});
    Select({0, 2});
    switcher->HandleCommand(ID_ENABLE_AUTO_SWITCH);
    Select({2});
    switcher->HandleCommand(ID_SET_ACTIVE);
    const size_t logged = ui.LogText().size();

    // The earlier records in their joined order, and the joined list's
    // counts as the join made them.
    switcher->ListJoined({r[2], r[1], r[0]}, 8, 5);
    EXPECT_EQ(switcher->ActiveProxy(), r[2]);
    EXPECT_EQ(switcher->SwitchList(), (std::vector<CProxyRecord*>{r[2], r[0]}));
    EXPECT_EQ(list.working, 8);
    EXPECT_EQ(list.anonymous, 5);
    EXPECT_EQ(ui.LogText().size(), logged);

    // An active proxy that is not among them is gone from the list.
    switcher->ListJoined({r[1], r[0]}, 0, 0);
    EXPECT_TRUE(Contains(ui.LogText(),
                         "Current active proxy is removed from the list.\r\nYou are now using direct connection.\r\n"));
    EXPECT_EQ(switcher->ActiveProxy(), nullptr);
    EXPECT_EQ(GnomeProxyString(nullptr, "mode"), "none");
}

TEST_F(SwitcherTest, CloseGoesDirectAndTheNextStartRestoresTheProxy) {
    auto r = AddRecords(list, {"10.0.0.1:81", "10.0.0.2:82", "10.0.0.3:83"});
    settings.SwitchInterval = 60;
    Make();
    Select({0, 1, 2});
    switcher->HandleCommand(ID_AUTO_SWITCHING);
    ASSERT_TRUE(PumpUntilSwitched(nullptr));
    ASSERT_TRUE(switcher->AutoSwitching());
    CProxyRecord* active = switcher->ActiveProxy();
    ASSERT_NE(active, nullptr);

    // Closing stops switching and goes direct but keeps the record Active, so a later start can
    // find it again.
    switcher->OnClose();
    EXPECT_FALSE(switcher->AutoSwitching());
    EXPECT_EQ(switcher->ActiveProxy(), nullptr);
    EXPECT_EQ(active->status, kStatusActive);  // kept for the next start
    EXPECT_EQ(GnomeProxyString(nullptr, "mode"), "none");
    switcher.reset();  // the window is destroyed
    // Destroying the switcher still delivers the direct message to the add-on.
    EXPECT_TRUE(addon.WaitForLast("0\r\n--\r\n--\r\n"));

    Make();
    // RestoreFromList brings back the Active record and the three enabled ones. ApplyStartState
    // then writes the desktop keys and the add-on message again.
    switcher->RestoreFromList();
    EXPECT_EQ(switcher->ActiveProxy(), active);
    EXPECT_EQ(switcher->SwitchList().size(), 3u);
    switcher->ApplyStartState();
    EXPECT_EQ(GnomeProxyString(nullptr, "mode"), "manual");
    EXPECT_EQ(GnomeProxyString("http", "host"), active->ip);
    EXPECT_EQ(LastPush(), FirefoxStateMessage(1, active->ip, active->port));
    (void)r;
}

TEST_F(SwitcherTest, TheAddonsGreetingGetsTheCurrentState) {
    AddRecords(list, {"10.0.0.5:3128"});
    Select({0});
    switcher->HandleCommand(ID_SET_ACTIVE);
    // Waits until the add-on has the push from set-active before greetings are sent.
    ASSERT_EQ(addon.WaitFor(1).size(), 1u);
    ASSERT_TRUE(switcher->StartFirefoxListener());
    ASSERT_TRUE(SendTo(greetingPort, "firefox_start"));
    // The greeting is answered on the window thread.
    ASSERT_TRUE(host.PumpUntil([&] { return addon.Messages().size() == 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(addon.Messages()[1], "1\r\n10.0.0.5\r\n3128\r\n");
    // A second greeting, here with a trailing newline, brings no further message once the pending
    // sends are flushed and the add-on has synced.
    ASSERT_TRUE(SendTo(greetingPort, "firefox_start\n"));
    host.PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    switcher->FlushFirefox();
    ASSERT_TRUE(addon.Sync());
    EXPECT_EQ(addon.Messages().size(), 2u);
}

TEST_F(SwitcherTest, SettingsOffLeaveDesktopAndFirefoxAlone) {
    // Both options are off before Make(), so no command, greeting or close reaches the desktop or
    // the add-on.
    settings.ChangeIEProxy = 0;
    settings.ChangeFFProxy = 0;
    Make();
    ASSERT_TRUE(switcher->StartFirefoxListener());
    AddRecords(list, {"10.0.0.1:81", "10.0.0.2:82"});
    Select({0});
    switcher->HandleCommand(ID_SET_ACTIVE);
    Select({1});
    switcher->HandleCommand(ID_SET_ACTIVE);
    switcher->HandleCommand(ID_DIRECT_CONNECTION);
    ASSERT_TRUE(SendTo(greetingPort, "firefox_start"));
    host.PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    switcher->OnClose();
    EXPECT_TRUE(desktop->changes.empty());
    switcher->FlushFirefox();
    // Flushing shows nothing was even attempted: no sends and no failures.
    EXPECT_EQ(switcher->Firefox().Sent() + switcher->Firefox().Failed(), 0);
    ASSERT_TRUE(addon.Sync());
    EXPECT_TRUE(addon.Messages().empty());
}

TEST_F(SwitcherTest, TurningTheOptionOffStillUndoesTheProxyOnClose) {
    AddRecords(list, {"10.0.0.1:81", "10.0.0.2:82"});
    Select({0});
    switcher->HandleCommand(ID_SET_ACTIVE);
    ASSERT_EQ(GnomeProxyString(nullptr, "mode"), "manual");
    // The desktop option is turned off while a proxy is applied, and OnSettingsChanged passes that
    // to the switcher.
    settings.ChangeIEProxy = 0;
    switcher->OnSettingsChanged();
    Select({1});
    switcher->HandleCommand(ID_SET_ACTIVE);  // not followed by the desktop any more
    // The next set-active leaves the desktop on the old address 10.0.0.1.
    EXPECT_EQ(GnomeProxyString("http", "host"), "10.0.0.1");
    // Close still undoes the proxy the switcher itself applied. A second close makes no further
    // change.
    switcher->OnClose();
    EXPECT_EQ(GnomeProxyString(nullptr, "mode"), "none");
    size_t changes = desktop->changes.size();
    switcher->OnClose();
    EXPECT_EQ(desktop->changes.size(), changes);
}

TEST_F(SwitcherTest, WithoutADesktopSettingTheLogSaysSoOnce) {
    SwitcherOptions options;
    options.firefox.pushPort = addon.Port();
    options.firefox.greetingPort = FreeLoopbackPort();
    // A switcher built directly on the CNoSystemProxy backend, which has no desktop setting to
    // change.
    CProxySwitcher plain(list, settings, ui, host, std::make_unique<CNoSystemProxy>(), options);
    AddRecords(list, {"10.0.0.1:81", "10.0.0.2:82"});
    host.selection = {0};
    plain.HandleCommand(ID_SET_ACTIVE);
    plain.HandleCommand(ID_SET_ACTIVE);
    plain.OnClose();
    std::string log = ui.LogText();
    const std::string notice = "No desktop proxy setting was found; the system proxy setting is left unchanged.\r\n";
    // The notice shows up once across two set-active commands and a close; searching again from
    // one past the first hit finds nothing.
    size_t first = log.find(notice);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(notice, first + 1), std::string::npos);
}

TEST_F(SwitcherTest, MenuStatesFollowTheSelectionAndState) {
    auto r = AddRecords(list, {"10.0.0.1:81", "10.0.0.2:82"});
    // With no selection the enable command is claimed but carries no label and no enabled state.
    // Direct connection is checked while nothing is active, and 57665 is not claimed.
    SwitchCommandState none = switcher->CommandState(ID_ENABLE_AUTO_SWITCH);
    EXPECT_TRUE(none.handled);
    EXPECT_FALSE(none.label.has_value());
    EXPECT_FALSE(none.enabled.has_value());
    EXPECT_EQ(switcher->CommandState(ID_DIRECT_CONNECTION).checked, true);
    EXPECT_FALSE(switcher->CommandState(57665).handled);

    Select({1});
    // The set-active label becomes "Disconnect" only while the single selected row is the active
    // one. The two-row selection that follows gets the set label and an enabled "Enable".
    EXPECT_EQ(switcher->CommandState(ID_SET_ACTIVE).label, "Set as current active proxy");
    switcher->HandleCommand(ID_SET_ACTIVE);
    EXPECT_EQ(switcher->CommandState(ID_SET_ACTIVE).label, "Disconnect from this proxy");
    EXPECT_EQ(switcher->CommandState(ID_DIRECT_CONNECTION).checked, false);
    EXPECT_EQ(switcher->CommandState(ID_ENABLE_AUTO_SWITCH).enabled, false);
    Select({0, 1});
    EXPECT_EQ(switcher->CommandState(ID_SET_ACTIVE).label, "Set as current active proxy");
    EXPECT_EQ(switcher->CommandState(ID_ENABLE_AUTO_SWITCH).label, "Enable for auto switching");
    EXPECT_EQ(switcher->CommandState(ID_ENABLE_AUTO_SWITCH).enabled, true);

    struct Case {
        int busy;
        bool autoFresh;
        bool enabled;
        bool checked;
    } cases[] = {{0, false, true, false}, {1, false, false, false}, {3, true, false, true}, {0, true, true, true}};
    for (const Case& c : cases) {
        host.busy = c.busy;
        host.autoFresh = c.autoFresh;
        SwitchCommandState s = switcher->CommandState(ID_AUTO_SWITCHING);
        EXPECT_EQ(s.enabled, c.enabled) << c.busy;
        EXPECT_EQ(s.checked, c.checked) << c.busy;
    }
    // Select-all for switching stays enabled even while the host is busy.
    host.busy = 2;
    EXPECT_EQ(switcher->CommandState(ID_SELECT_ALL_AUTO_SWITCH).enabled, true);
    (void)r;
}

TEST_F(SwitcherTest, SelectAllForAutoSwitchingTakesEveryWorkingRecord) {
    auto r = AddRecords(list, {"10.0.0.1:81", "10.0.0.2:82", "10.0.0.3:83", "10.0.0.4:84"});
    // r2 fails the working test and r3 is Transparent. Transparent proxies are left out unless the
    // Switch settings page allows them.
    r[2]->latency = -1;
    r[3]->anonymity = 3;  // Transparent
    Select({1});
    switcher->HandleCommand(ID_SET_ACTIVE);
    settings.SwitchInterval = 60;
    switcher->OnSettingsChanged();
    // Select-all takes only r0 and r1 and marks both Ready, the active r1 too. It logs the
    // left-out counts and starts switching without the usual start line.
    switcher->HandleCommand(ID_SELECT_ALL_AUTO_SWITCH);
    EXPECT_EQ(switcher->SwitchList(), (std::vector<CProxyRecord*>{r[0], r[1]}));
    EXPECT_EQ(r[0]->status, kStatusReady);
    EXPECT_EQ(r[1]->status, kStatusReady);
    EXPECT_EQ(r[2]->status, kStatusBad);
    EXPECT_EQ(r[3]->status, kStatusGood);
    EXPECT_TRUE(Contains(ui.LogText(), "Left out of switching: 1 proxy that does not work and 1 Transparent proxy "
                                       "(Transparent proxies may be allowed on the Switch page of the settings).\r\n"));
    EXPECT_TRUE(switcher->AutoSwitching());
    EXPECT_FALSE(Contains(ui.LogText(), "Start auto switching"));
    // The first automatic step goes from the active r1 round the end of the list to r0 and logs
    // with the [Auto] prefix.
    ASSERT_TRUE(PumpUntilSwitched(r[1]));
    EXPECT_EQ(switcher->ActiveProxy(), r[0]);  // the one after the active proxy, round the end
    EXPECT_TRUE(Contains(ui.LogText(), "[Auto] Set 10.0.0.1:81 as current active proxy.\r\n"));
}

TEST_F(SwitcherTest, ChoosingFromTheMenuStopsAutomaticSwitching) {
    AddRecords(list, {"10.0.0.1:81", "10.0.0.2:82"});
    settings.SwitchInterval = 60;
    Make();
    Select({0, 1});
    switcher->HandleCommand(ID_AUTO_SWITCHING);
    ASSERT_TRUE(PumpUntilSwitched(nullptr));
    // Choosing direct connection from the menu stops auto switching before going direct.
    switcher->HandleCommand(ID_DIRECT_CONNECTION);
    EXPECT_FALSE(switcher->AutoSwitching());
    EXPECT_TRUE(Contains(ui.LogText(), "Stop automatically switching proxies.\r\nYou are not using any proxies now.\r\n"));
    switcher->HandleCommand(ID_AUTO_SWITCHING);
    ASSERT_TRUE(PumpUntilSwitched(nullptr));
    // Set-active also stops auto switching; this time the stop line carries the [Auto] prefix.
    switcher->HandleCommand(ID_SET_ACTIVE);
    EXPECT_FALSE(switcher->AutoSwitching());
    EXPECT_TRUE(Contains(ui.LogText(), "[Auto] Stop automatically switching proxies.\r\n"));
}

// "Add Firefox proxy support": the host's manifest for the user, then the
// first Firefox found, started on the add-on's file URL as one argument.
// Without any Firefox nothing at all happens.
TEST_F(SwitcherTest, FirefoxSupportInstallsTheHostAndStartsTheBrowserWithTheAddon) {
    TempDir dir("vantor-ff");
    std::string script = dir.File("firefox-esr");
    ASSERT_TRUE(WriteWholeFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + dir.File("url.tmp") + "\"\nmv \"" +
                                           dir.File("url.tmp") + "\" \"" + dir.File("url") + "\"\n"));
    // Makes the script executable so it can be started as a browser.
    chmod(script.c_str(), 0700);
    const std::string manifest = dir.File("home/.mozilla/native-messaging-hosts/vantor_firefox_link.json");
    SwitcherOptions options;
    options.firefox.pushPort = addon.Port();
    options.firefox.greetingPort = FreeLoopbackPort();
    options.programFolder = "/opt/My Vantor";
    options.homeFolder = dir.File("home");
    options.firefoxPrograms = {dir.File("firefox"), script};
    {
        // Only a browser path that does not exist: the command is claimed, but no manifest is
        // written.
        CProxySwitcher none(list, settings, ui, host, std::make_unique<CNoSystemProxy>(),
                            SwitcherOptions{options.firefox, "/opt/My Vantor", {dir.File("firefox")}, dir.File("home"),
                                            ""});
        EXPECT_TRUE(none.HandleCommand(ID_FIREFOX_SUPPORT));
        EXPECT_EQ(ReadWholeFile(manifest), "");
    }
    CProxySwitcher withBrowser(list, settings, ui, host, std::make_unique<CNoSystemProxy>(), options);
    EXPECT_TRUE(withBrowser.HandleCommand(ID_FIREFOX_SUPPORT));
    // The browser starts in the background, so the test polls up to five seconds for the URL file.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ReadWholeFile(dir.File("url")).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The space in the program folder is percent-encoded in the file URL.
    EXPECT_EQ(ReadWholeFile(dir.File("url")), "file:///opt/My%20Vantor/vnt.xpi");
    EXPECT_EQ(ReadWholeFile(manifest), FirefoxNativeHostManifest("/opt/My Vantor/vantor-firefox-host"));
}

// With a hung add-on (its port accepts nothing), neither many switches nor
// many greetings hold up the close: the end waits well under a second.
TEST_F(SwitcherTest, AHungAddonNeverHoldsUpTheClose) {
    HungAddon hung;
    ASSERT_TRUE(hung.Ok());
    struct Case {
        int switches;
        int greetings;
    } cases[] = {{40, 0}, {0, 100}};
    for (const Case& c : cases) {
        SwitcherOptions options;
        options.firefox.pushPort = hung.Port();
        options.firefox.greetingPort = FreeLoopbackPort();
        options.rememberedDesktopFile = RememberedFile();
        // Each case builds a fresh switcher on a new greeting port and refills the cleared list
        // with two rows.
        auto linked = std::make_unique<CProxySwitcher>(list, settings, ui, host, std::make_unique<CNoSystemProxy>(),
                                                       options);
        list.Clear();
        AddRecords(list, {"10.0.0.1:81", "10.0.0.2:82"});
        ASSERT_TRUE(linked->StartFirefoxListener());
        for (int i = 0; i < c.switches; ++i) {
            // Picks rows 0 and 1 in turn, so every command is a real change that queues a push.
            Select({i % 2});
            linked->HandleCommand(ID_SET_ACTIVE);
        }
        for (int i = 0; i < c.greetings; ++i) ASSERT_TRUE(SendTo(options.firefox.greetingPort, "firefox_start"));
        // Gives the greetings time to arrive and be handled before the close is timed.
        host.PumpUntil([] { return false; }, std::chrono::milliseconds(300));
        // The timing covers both OnClose and destroying the switcher.
        auto start = std::chrono::steady_clock::now();
        linked->OnClose();
        linked.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.switches << " switches, " << c.greetings;
    }
}
