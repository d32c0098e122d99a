#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/CountryDatabase.h"
#include "model/ListFile.h"
#include "model/ListHost.h"
#include "model/ProxyList.h"

struct CSettings;
class CListJoin;
class IUserInterface;

// The sources that ImportProxies takes proxies from.
enum ImportSource : int {
    kImportFile = 0,            // path of a text file, general pattern
    kImportText = 1,            // the text itself, general pattern
    kImportServiceWorking = 2,  // path of a service list of the working kind
    kImportServiceGoogle = 3,   // ... of the google kind
    kImportServiceHttps = 4,    // ... of the https kind
};

// Records read by an import and not yet in the list, with what they add to
// the Working and Anonymous counters.
struct ImportBatch {
    std::vector<std::unique_ptr<CProxyRecord>> records;
    int working = 0;
    int anonymous = 0;
    // One flag per record, set for an address of a general text written
    // without a scheme: HTTP until the importer gives it the kind the user
    // chose for bare addresses.
    std::vector<bool> bare;

    std::size_t BareCount() const;
    void SetBareKind(ProxyKind kind);
};

// The rows of the list view that are selected, one flag per view-list row.
using RowSelection = std::vector<bool>;

struct ListModelPaths {
    std::string listFile;         // data folder + "list.dat"
    CountryDataFiles countryData;  // see CountryDataFiles::Default
    std::string dangerousTable;   // program folder + "/DangerousIP.dat"

    // The places the program uses.
    static ListModelPaths Default();
};

// The operations on the proxy list that the window's commands, the test run
// and the list download call: import, the list file, sorting, removal and
// the country lookup.  They work on the window's CProxyList and reach the
// user only through IUserInterface and IListHost.  Every change of the list
// ends with the show-all refresh.
class CListModel {
public:
    CListModel(CProxyList& list, const CSettings& settings, IUserInterface& ui, IListHost& host,
               ListModelPaths paths, TextFetcher fetch);

    // --- Import ---------------------------------------------------------
    // The single entry for new proxies.  Returns the number of records
    // appended, or -1 when a path is empty or its file cannot be opened.
    int ImportProxies(std::string_view textOrPath, int source);
    // Its two halves, for an import prepared on another thread (the list
    // download): ParseImport reads and parses into batch without touching
    // the list (-1 when a path is empty or its file cannot be opened);
    // AddImported appends on the window thread, looks the countries up
    // unless countriesKnown, runs the show-all refresh and returns the count.
    // ParseImport leaves a bare address HTTP, as the list service writes
    // HTTP proxies; ImportProxies gives it the ImportKind setting.
    int ParseImport(std::string_view textOrPath, int source, ImportBatch& batch);
    int AddImported(ImportBatch batch, bool countriesKnown);
    // A list of the list service at once, bare addresses HTTP: what the
    // download prepares in two halves, for a caller without a window.
    int ImportServiceList(std::string_view textOrPath, int source);
    // The window thread's last two steps of a join prepared on the download
    // thread (CListJoin).  FinishJoin: the list takes the batch in the
    // standard order and is shown as the refresh would show it; returns the
    // number of records added.  CheckJoin: the list-changed check, which
    // looks only at the records listed before.  Each walks up to millions of
    // records, so the window draws between the two.
    int FinishJoin(CListJoin& join);
    void CheckJoin(const CListJoin& join);
    // Load List: imports a chosen file (empty path = cancelled dialog).
    // Paste: imports the clipboard's text; refused while busy.  Both ask the
    // host for the kind of the bare addresses when there are any; -1 when
    // the user cancels that question (nothing is added).
    int LoadList(const std::string& path);
    int Paste(std::string_view clipboardText);
    // Add: true when the command may open the "Add Proxy" dialog (a refusal
    // has been shown otherwise).
    bool MayAddProxy();
    // "Add Proxy" OK: true when exactly one proxy was added and the dialog
    // closes; otherwise the user has been told and the dialog stays.
    bool AddProxy(std::string_view ipText, std::string_view portText);

    // --- List file ------------------------------------------------------
    void LoadListFile();
    // Saves the list file.  A failure is logged once, until a save works
    // again; the list stays in memory either way.  False when it failed.
    bool SaveListFile();
    // Whether the last save failed; what that means at exit, and the
    // question that exit asks then.
    bool LastSaveFailed() const { return lastSaveFailed_.load(); }
    std::string UnsavedListNotice() const;
    std::string UnsavedListQuestion() const;

    // --- Sorting and refresh ----------------------------------------------
    // Header click: refused while busy, else sorts with the log line.
    void SortByHeader(int column);
    // Columns 0..5; logFlag adds the log line and the closing refresh.
    void SortByColumn(int column, bool logFlag);
    // Standard order (by status), renumbering, view list = master list,
    // recount, redraw, list-changed check, filter bar text.
    void ShowAllRefresh();

    // --- Maintenance ------------------------------------------------------
    void RemoveDuplicates();
    void DeleteDuplicates();
    void DeleteSelected(const RowSelection& selected);
    void DeleteTimeouts();
    void DeleteDangerous();
    static void SelectAll(RowSelection& selection, size_t rows);
    static void ReverseSelection(RowSelection& selection, size_t rows);

    // --- Country lookup ---------------------------------------------------
    void LookUpCountries();
    // After the country data changed: every record looked up again, without
    // asking the IP-echo service, then the show-all refresh.
    void LookUpCountriesAgain();
    // The same with the countries found on another thread while the list
    // stayed as it was: ids[i] belongs to records[i].
    void TakeCountries(const std::vector<CProxyRecord*>& records, const std::vector<int>& ids);
    // The countries of a batch, on the thread that prepares it; the list is
    // not touched.  The database is used by one thread at a time, which the
    // busy state of the download ensures.
    void LookUpCountries(ImportBatch& batch);
    CCountryDatabase& Countries() { return countries_; }

    CListFileStore& ListFileStore() { return store_; }

private:
    bool RefuseWhileBusy();
    // What a bare address becomes: HTTP (the list service's lists), the
    // ImportKind setting, or the host's choice offered with the setting.
    enum class BareKindRule { kHttp, kSetting, kOffered };
    // ParseImport, the kind of the bare addresses, AddImported.
    int Import(std::string_view textOrPath, int source, BareKindRule rule);
    void DeleteWhere(const std::vector<char>& doomed);

    CProxyList& list_;
    const CSettings& settings_;
    IUserInterface& ui_;
    IListHost& host_;
    ListModelPaths paths_;
    CCountryDatabase countries_;
    CListFileStore store_;
    std::atomic<bool> lastSaveFailed_{false};
};
