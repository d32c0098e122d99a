/*
 * Carries out the list operations on the shared CProxyList: loading and saving the list file
 * through store_, sorting by column, the show-all refresh, the last steps of a join and country
 * lookups through countries_. The master vector holds the records, and view is a copy of its
 * pointers that each refresh rebuilds. Commands that change the list check host_.IsBusy first and
 * reach the user only through ui_ and host_. lastSaveFailed_ links SaveListFile to the exit notice
 * and question.
 */
#include "model/ListModel.h"

#include <iterator>

#include "model/CountryTable.h"
#include "model/ListJoin.h"
#include "model/ListSorting.h"
#include "platform/Paths.h"
#include "platform/UserInterface.h"
#include "settings/Settings.h"

namespace {
constexpr const char* kShowAllText = "Show all the proxies in the list. Click here to filter the proxy list.";
constexpr const char* kNeedNotSortLine = "The list need not to be sorted.\r\n";
constexpr const char* kColumnNames[] = {"Status", "IP",       "Port",  "Anonymity", "Speed", "Country",
                                        "Region", "City", "Distance", "Https", "Email", "Kind"};
}  // namespace

// The list file is joined to DataFolder with no separator added, while the dangerous table gets an
// explicit "/" after ProgramFolder.
ListModelPaths ListModelPaths::Default() {
    const std::string program = ProgramFolder();
    return ListModelPaths{DataFolder() + "list.dat", CountryDataFiles::Default(), program + "/DangerousIP.dat"};
}

// countries_ is built from paths_.countryData, not from paths, because paths has already been
// moved into paths_. This works only while paths_ is declared before countries_.
CListModel::CListModel(CProxyList& list, const CSettings& settings, IUserInterface& ui, IListHost& host,
                       ListModelPaths paths, TextFetcher fetch)
    : list_(list),
      settings_(settings),
      ui_(ui),
      host_(host),
      paths_(std::move(paths)),
      countries_(paths_.countryData, settings.IpEchoUrl, std::move(fetch)),
      store_(paths_.listFile) {}

// Returns true after telling the user when the host is busy. The caller then does nothing.
bool CListModel::RefuseWhileBusy() {
    if (!host_.IsBusy()) return false;
    ui_.Message("Can't operate the list while testing.");
    return true;
}

// Nothing changes when the file was not read. Otherwise the active proxy is set before the
// refresh, so the redraw and the list-changed check already see it.
void CListModel::LoadListFile() {
    CListFileStore::LoadResult result = store_.Load(list_, ui_);
    if (!result.read) return;
    if (result.active) host_.SetActiveProxy(result.active);
    ShowAllRefresh();
    std::string text = "Loaded " + std::to_string(result.loaded) + " proxies from the last tested result.\r\n";
    if (result.active) text += "Set " + result.active->AddressText() + " as current active proxy.\r\n";
    ui_.Log(text);
}

namespace {
// Keeps the trailing slash: "/d/list.dat" gives "/d/". A path with no slash gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}
}  // namespace

bool CListModel::SaveListFile() {
    const bool ok = store_.Save(list_);
    // Saves come every few minutes during a run: one line for a run of
    // failures, not one per attempt.
    if (!ok && !lastSaveFailed_.exchange(true))
        ui_.Log("Could not save the proxy list in " + FolderOf(store_.ListPath()) +
                ". The list stays in memory; every later save tries again.\r\n");
    // Clearing the flag lets the next failure log again.
    if (ok) lastSaveFailed_ = false;
    return ok;
}

std::string CListModel::UnsavedListNotice() const {
    return "Could not save the proxy list in " + FolderOf(store_.ListPath()) +
           ". The test results since the last save are lost if Vantor exits now.";
}

std::string CListModel::UnsavedListQuestion() const {
    return UnsavedListNotice() +
           "\n\nMake the folder writable, free some room, or move away what takes the name list.dat there, "
           "then choose Yes to try again, or No to exit without saving.";
}

void CListModel::SortByHeader(int column) {
    if (host_.IsBusy()) {
        ui_.Message("You can't sort the proxy list now.");
        return;
    }
    SortByColumn(column, true);
}

// A list of fewer than two records logs the need-not line even without logFlag, so every show-all
// refresh of such a list logs it. A column outside the twelve names, or one SortRecordsByColumn
// rejects, returns without a log.
void CListModel::SortByColumn(int column, bool logFlag) {
    if (list_.master.size() < 2) {
        ui_.Log(kNeedNotSortLine);
        return;
    }
    if (column < 0 || column >= static_cast<int>(std::size(kColumnNames)) ||
        !SortRecordsByColumn(list_.master, column, CountryIdCount()))
        return;
    // Without logFlag there is no refresh, because ShowAllRefresh itself calls this with false; a
    // refresh here would recurse.
    if (logFlag) {
        ui_.Log(std::string("Sorted the list by the \"") + kColumnNames[column] + "\" of the proxies.\r\n");
        ShowAllRefresh();
    }
}

void CListModel::ShowAllRefresh() {
    SortByColumn(0, false);
    // Renumbers after the status sort: the record at position 3 gets index and index2 equal to 3.
    for (size_t i = 0; i < list_.master.size(); ++i) {
        PrefetchAhead(list_.master, i);
        CProxyRecord* record = list_.master[i];
        record->index = static_cast<uint32_t>(i);
        record->index2 = static_cast<uint32_t>(i);
    }
    // The view becomes a copy of the master's pointers, and any filter is dropped.
    list_.view = list_.master;
    host_.RedrawList();
    // The list-changed check recounts Working, Anonymous and Switch.
    host_.ListChanged();
    host_.SetFilterText(kShowAllText);
}

// Stands in for the show-all refresh after a join. It logs the need-not line for small lists and
// redraws, but skips the sort and the list-changed check.
int CListModel::FinishJoin(CListJoin& join) {
    const int count = join.Finish(list_);
    // What the show-all refresh would say of the joined list.
    if (list_.master.size() < 2) ui_.Log(kNeedNotSortLine);
    host_.RedrawList();
    host_.SetFilterText(kShowAllText);
    return count;
}

void CListModel::CheckJoin(const CListJoin& join) {
    host_.ListJoined(join.Earlier(), join.Working(), join.Anonymous());
}

void CListModel::LookUpCountries() {
    // The echo URL is reread each time, so a settings change applies to the next lookup.
    countries_.SetIpEchoUrl(settings_.IpEchoUrl);
    countries_.LookUpList(list_.master, ui_);
}

void CListModel::LookUpCountriesAgain() {
    countries_.LookUpList(list_.master, ui_, CCountryDatabase::OwnAddress::kKeep);
    ShowAllRefresh();
}

void CListModel::TakeCountries(const std::vector<CProxyRecord*>& records, const std::vector<int>& ids) {
    // Pairs records with ids only up to the shorter of the two vectors.
    for (size_t i = 0; i < records.size() && i < ids.size(); ++i) records[i]->country = ids[i];
    ShowAllRefresh();
}

