#include "cli/CheckHost.h"

#include "model/ListModel.h"
#include "probes/RunLogText.h"

namespace {

// One line of a message box: its line ends folded into spaces.
std::string OneLine(std::string_view text) {
    std::string line;
    for (char c : text) {
        if (c == '\r') continue;
        line += c == '\n' ? ' ' : c;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

}  // namespace

CCheckHost::CCheckHost(CProxyList& list, CSettings& settings, std::atomic<int>& busy, FILE* errors)
    : list_(list), settings_(settings), busy_(busy), errors_(errors) {}

void CCheckHost::ErrorLine(const std::string& text) {
    std::lock_guard lock(errorLock_);
    std::fprintf(errors_, "vantor: %s\n", text.c_str());
    std::fflush(errors_);
}

void CCheckHost::Log(std::string_view) {}

void CCheckHost::RedrawRow(int row) {
    ++done_;
    if (rowSink_) rowSink_(row);
}

void CCheckHost::Message(std::string_view text) { ErrorLine(OneLine(text)); }

bool CCheckHost::Ask(std::string_view question) {
    // The run asks whether to stop when the judge or the speed target does
    // not answer: a script gets a failure, not a half test.
    const std::string_view stopNow = kStopNowQuestion;
    if (question.size() >= stopNow.size() && question.substr(question.size() - stopNow.size()) == stopNow) {
        networkFailed_ = true;
        const std::string_view told = question.substr(0, question.size() - stopNow.size());
        // The window's words blame the network; here the page is named.
        if (told.find(kAllDeadText) != std::string_view::npos)
            ErrorLine("the speed page " + speedPage_ + " could not be reached; no proxy was tested");
        else
            ErrorLine(OneLine(told));
        return true;
    }
    // Everything else is answered No: the fast import of big texts reads
    // only IP:Port lines, while the general pattern finds everything the
    // window would; and the connection settings page is not shown here.
    return false;
}

void CCheckHost::StartProgressTimer() {
    passSize_ = static_cast<int>(list_.queue.size());
    done_ = 0;
}

void CCheckHost::RemoveDuplicates() {
    if (model_) model_->RemoveDuplicates();
}

void CCheckHost::SortBySpeed() {
    if (model_) model_->SortByColumn(4, false);
}

void CCheckHost::CheckListChanged() { list_.Recount(settings_.Items()); }

void CCheckHost::ListChanged() { list_.Recount(settings_.Items()); }

bool CCheckHost::OpenCountryDatabase() {
    if (!model_) return false;
    CCountryDatabase& db = model_->Countries();
    const bool usable = db.Open() == 0;
    db.Close();
    return usable;
}

void CCheckHost::SaveNewJudge(const std::string& judgeUrl) { settings_.ProxyJudge = judgeUrl; }

void CCheckHost::UseSpeedTestOnly() {
    settings_.TestAnon = 0;
    settings_.TestDelay = 1;
}

DesktopProxySetting CCheckHost::SystemProxy() {
    return CreateSessionSystemProxy()->Read().value_or(DesktopProxySetting{});
}
