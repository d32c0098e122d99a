// "Update country data", the country data's lines in About and its part of
// System Check, as the window runs them.
#include <chrono>
#include <ctime>
#include <memory>

#include "common/BusyState.h"
#include "model/CountryData.h"
#include "model/ListModel.h"
#include "ui/download/CountryDataUpdater.h"
#include "ui/frame/LogPane.h"
#include "ui/frame/MainFrame.h"

namespace {
// The progress line is rewritten at most this often, so that a fast
// download does not flood the window's event loop.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// Sizes are shown in megabytes with one decimal, and a total of 0 leaves out the "of" part; for
// example, 5,242,880 of 10,485,760 bytes reads "5.0 of 10.0 MB".
QString ProgressText(std::size_t received, std::size_t total) {
    const double mb = 1024.0 * 1024.0;
    if (total == 0) return QStringLiteral("Downloading the country data: %1 MB").arg(received / mb, 0, 'f', 1);
    return QStringLiteral("Downloading the country data: %1 of %2 MB")
        .arg(received / mb, 0, 'f', 1)
        .arg(total / mb, 0, 'f', 1);
}
}  // namespace

// The update refuses to start while the updater runs or while the window is busy. Otherwise it
// sets the busy state to kBusyStopping, so that no test, download or second update starts, and
// only FinishCountryDataUpdate sets it back to idle.
void CMainFrame::UpdateCountryDataCommand() {
    if (countryUpdater_->Running()) return;
    // The lookup that follows replaces the country of every record.
    if (busy_.load() != kBusyIdle) {
        Message("Please wait until the test or the download has ended, then update the country data.");
        return;
    }
    busy_ = kBusyStopping;
    AppendLog(QStringLiteral("Updating the country data from %1\r\n").arg(QString::fromStdString(settings_.CountryDataUrl)));
    // The time of the last shown line is kept in shared storage, so every copy of the progress
    // callback throttles against the same moment.
    auto last = std::make_shared<std::chrono::steady_clock::time_point>();
    auto progress = [this, last](std::size_t received, std::size_t total) {
        const auto now = std::chrono::steady_clock::now();
        // A call within 100 ms of the last shown line is dropped; after a line at time t, calls at
        // t+40 ms and t+90 ms are skipped and a call at t+120 ms is shown.
        if (now - *last < kProgressInterval) return;
        *last = now;
        const QString text = ProgressText(received, total) + QStringLiteral("\r\n");
        OnWindowThread([this, text] { log_->SetProgressLine(text); });
    };
    // The master list's pointers are copied now. The finish callback carries this copy back, so
    // TakeCountries pairs the ids with the same records that were handed to the updater.
    std::vector<CProxyRecord*> records = list_.master;
    auto finished = [this, records](const CountryDataUpdateResult& result, std::vector<int> ids) {
        const std::string message = result.message;
        const bool replaced = result.outcome == CountryDataUpdateResult::Outcome::kReplaced;
        // The message, the flag and the ids are copied into the queued task, so the task does not
        // depend on the result reference after the callback returns.
        OnWindowThread([this, message, replaced, records, ids = std::move(ids)] {
            FinishCountryDataUpdate(message, replaced, records, ids);
        });
    };
    countryUpdater_->Start(settings_, [this] { return SystemProxy(); }, model_->Countries().Files(),
                           std::move(records), progress, finished);
    UpdateCommandStates();
}

// The task skips everything once the window is destroyed. Otherwise it logs, frees the busy state,
// applies the ids, and only then shows the message, so the box appears with the commands enabled
// again.
void CMainFrame::FinishCountryDataUpdate(const std::string& message, bool replaced,
                                         const std::vector<CProxyRecord*>& records, const std::vector<int>& ids) {
    if (destroyed_) return;
    AppendLog(QString::fromStdString(message) + QStringLiteral("\r\n"));
    busy_ = kBusyIdle;
    // Only the kReplaced outcome assigns the looked-up country ids; any other outcome leaves the
    // records as they were.
    if (replaced) model_->TakeCountries(records, ids);
    UpdateCommandStates();
    Message(message);
}

// A question is asked only when CountryDataAgeQuestion returns one for the current time. A yes
// runs the same command, which still refuses while the window is busy.
void CMainFrame::OfferCountryDataUpdateWhenOld() {
    const CountryDataInfo info = DescribeCountryData(model_->Countries().Files());
    const std::string question = CountryDataAgeQuestion(info, static_cast<std::int64_t>(std::time(nullptr)));
    if (!question.empty() && Ask(question)) UpdateCountryDataCommand();
}

// The About text is the data description line, then the shipped data credit on the next line.
QString CMainFrame::CountryDataAbout() const {
    const CountryDataInfo info = DescribeCountryData(model_->Countries().Files());
    return QString::fromStdString(CountryDataLine(info) + "\n" + kShippedCountryDataCredit);
}
