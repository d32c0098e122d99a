/*
 * Turns a list file or a pasted text into proxy records and adds them to the main list. Import
 * runs the steps in order: ParseImport collects records into a fresh ImportBatch, with a parallel
 * flag for each record whose kind no scheme named; the bare kind is then settled by the rule;
 * AddImported hands the records to the master list, adds the batch counters and starts the country
 * lookup and refresh. LoadList, Paste and AddProxy are the entry points, and -1 from Import means
 * nothing was added.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "model/CountryTable.h"
#include "model/ListModel.h"
#include "model/ProxyPatterns.h"
#include "platform/UserInterface.h"
#include "settings/Settings.h"

namespace {

constexpr size_t kReadChunk = 102399;
// Above 1 MiB of text the user is offered fast mode.
constexpr size_t kBigText = 1048576;
// A guess of text per proxy, used only to size the reserve: 1,500,000 characters reserve room for
// 100,000 more records.
constexpr size_t kCharactersPerProxy = 15;

// Reads a text file the way the import sees it: chunk by chunk, each chunk
// ending at its first zero byte.  Only regular files: a device such as
// /dev/zero never ends, and a pipe or socket may never answer, so these are
// refused before anything is read (and a pipe is opened without waiting for
// its writer).  False with errno set when the file cannot be read.
bool ReadImportFile(const std::string& path, std::string& text) {
    struct stat named {};
    // stat looks at the path before open, so a device or FIFO is refused without being opened;
    // directories pass here and are refused after fstat with EISDIR, and when stat fails, open
    // reports the error.
    if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) {
        errno = ENOTSUP;
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    // fstat checks the opened file itself, so what gets read is the regular file that was checked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // close may change errno, so the reason is picked first and set after close.
        const int reason = S_ISDIR(st.st_mode) ? EISDIR : ENOTSUP;
        ::close(fd);
        errno = reason;
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return false;
    }
    // The size only sizes the reserve; the text ends shorter when chunks hold zero bytes.
    if (st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
    auto chunk = std::make_unique<char[]>(kReadChunk);
    size_t n;
    while ((n = std::fread(chunk.get(), 1, kReadChunk, file)) > 0) {
        // Only the bytes before a chunk's first zero byte are kept, yet reading goes on with the
        // next chunk.
        const void* zero = std::memchr(chunk.get(), '\0', n);
        text.append(chunk.get(), zero ? static_cast<size_t>(static_cast<const char*>(zero) - chunk.get()) : n);
    }
    std::fclose(file);
    return true;
}

}  // namespace

int CListModel::ParseImport(std::string_view textOrPath, int source, ImportBatch& batch) {
    std::string fileText;
    std::string_view text;
    if (source == kImportText) {
        // Pasted text ends at its first zero byte; npos from find keeps the whole text.
        text = textOrPath.substr(0, textOrPath.find('\0'));
    } else {
        // An empty path fails without a message.
        if (textOrPath.empty()) return -1;
        if (!ReadImportFile(std::string(textOrPath), fileText)) {
            // ENOTSUP marks ReadImportFile's refusal of a device, pipe or socket; other errors
            // give the system's text, cut to 1024 characters for the message.
            std::string reason = errno == ENOTSUP ? "Not a regular file (a device, pipe or socket)" : std::strerror(errno);
            ui_.Message("Couldn't open source file: " + reason.substr(0, 1024));
            return -1;
        }
        text = fileText;
    }

    bool fastMode = false;
    // Asked only above 1 MiB, and the answer is used only for file and pasted sources; service
    // lists always go through their pattern.
    if (text.size() > kBigText) {
        fastMode = ui_.Ask("You are loading a big file. Do you want to use the fast mode? It only supports the proxy "
                           "list with the IP:Port format.");
    }

    std::vector<std::unique_ptr<CProxyRecord>>& records = batch.records;
    records.reserve(records.size() + text.size() / kCharactersPerProxy);
    // bare[i] belongs to records[i]: records already in the batch get false here, and append
    // pushes one flag for each record it adds.
    batch.bare.resize(records.size());
    const bool general = source == kImportFile || source == kImportText;
    // A scheme written before an address names its kind ("socks5://1.2.3.4:1080").
    auto kindAt = [&](std::string_view ip) {
        const std::size_t at = static_cast<std::size_t>(ip.data() - text.data());
        constexpr std::size_t kLongestScheme = 12;  // "socks4a://" and a little
        const std::size_t from = at > kLongestScheme ? at - kLongestScheme : 0;
        return ProxyKindBefore(text.substr(from, at - from));
    };
    auto append = [&](std::string_view ip, std::string_view port, std::optional<ProxyKind> kind) {
        auto record = std::make_unique<CProxyRecord>();
        record->SetIp(ip);
        record->SetPort(port);
        // A record without a scheme starts as HTTP; bare marks only those from a file or pasted
        // text, so Import may give them another kind, while service records keep HTTP.
        record->kind = kind.value_or(ProxyKind::kHttp);
        records.push_back(std::move(record));
        batch.bare.push_back(general && !kind);
        return records.back().get();
    };

    if (general && fastMode) {
        // Fast mode never looks for a scheme or a country, so every record it makes is bare.
        ForEachAddressLine(text, [&](std::string_view ip, std::string_view port) { append(ip, port, std::nullopt); });
    } else if (general) {
        ForEachProxyMatch(ProxyPattern::kGeneral, text, [&](const ProxyMatch& match) {
            CProxyRecord* record = append(match.ip, match.port, kindAt(match.ip));
            if (!match.country.empty()) record->country = CountryIdByCode(match.country);
        });
    } else {
        ForEachProxyMatch(ProxyPattern::kService, text, [&](const ProxyMatch& match) {
            CProxyRecord* record = append(match.ip, match.port, kindAt(match.ip));
            // The service pattern only allows "1" or "2", so anonymity is 1 or 2; every service
            // record counts as working and anonymous, with a latency of 1000 set.
            record->anonymity = match.level == "2" ? 2 : 1;
            record->country = CountryIdByCode(match.country);
            record->status = kStatusGood;
            record->latency = 1000;
            if (source == kImportServiceGoogle) record->google = 1;
            if (source == kImportServiceHttps) record->https = 1;
            ++batch.working;
            ++batch.anonymous;
        });
    }
    // The batch's total, which is the number found when the batch started empty, as it does in
    // Import.
    return static_cast<int>(records.size());
}

void CListModel::LookUpCountries(ImportBatch& batch) {
    std::vector<CProxyRecord*> records;
    records.reserve(batch.records.size());
    for (const auto& record : batch.records) records.push_back(record.get());
    // The echo URL is read from the settings before each lookup, so a changed setting takes effect
    // on the next import.
    countries_.SetIpEchoUrl(settings_.IpEchoUrl);
    countries_.LookUpList(records, ui_);
}

int CListModel::AddImported(ImportBatch batch, bool countriesKnown) {
    const int count = static_cast<int>(batch.records.size());
    std::vector<CProxyRecord*>& master = list_.master;
    master.reserve(master.size() + batch.records.size());
    // Append takes ownership; each unique_ptr in the batch is left empty.
    for (auto& record : batch.records) list_.Append(std::move(record));
    list_.working += batch.working;
    list_.anonymous += batch.anonymous;
    master.shrink_to_fit();
    if (!countriesKnown) LookUpCountries();
    ShowAllRefresh();
    return count;
}

std::size_t ImportBatch::BareCount() const { return static_cast<std::size_t>(std::count(bare.begin(), bare.end(), true)); }

// Only flagged records change; bare and records have the same length (see ParseImport).
void ImportBatch::SetBareKind(ProxyKind kind) {
    for (std::size_t i = 0; i < bare.size(); ++i)
        if (bare[i]) records[i]->kind = kind;
}

int CListModel::ImportProxies(std::string_view textOrPath, int source) {
    return Import(textOrPath, source, BareKindRule::kSetting);
}

int CListModel::ImportServiceList(std::string_view textOrPath, int source) {
    return Import(textOrPath, source, BareKindRule::kHttp);
}

int CListModel::Import(std::string_view textOrPath, int source, BareKindRule rule) {
    ImportBatch batch;
    if (ParseImport(textOrPath, source, batch) < 0) return -1;
    // The rule settles records with no scheme: kHttp leaves them HTTP; kSetting gives them the
    // kind named in the settings, HTTP when that name is unknown; kOffered asks the host with
    // their count and that kind as default, and a cancelled choice drops the whole batch with -1.
    // With no bare record kOffered asks nothing.
    if (rule != BareKindRule::kHttp) {
        ProxyKind bareKind = ProxyKindOfName(settings_.ImportKind).value_or(ProxyKind::kHttp);
        const std::size_t bareCount = rule == BareKindRule::kOffered ? batch.BareCount() : 0;
        if (bareCount > 0) {
            const std::optional<ProxyKind> chosen = host_.ChooseBareKind(static_cast<int>(bareCount), bareKind);
            if (!chosen) return -1;
            bareKind = *chosen;
        }
        batch.SetBareKind(bareKind);
    }
    // false: every import has its countries looked up after the records are added.
    return AddImported(std::move(batch), false);
}

int CListModel::LoadList(const std::string& path) {
    const int count = Import(path, kImportFile, BareKindRule::kOffered);
    if (count >= 0) ui_.Log("Loaded " + std::to_string(count) + " proxies from " + path + "\r\n");
    // The test question is asked only when at least one proxy was added.
    if (count > 0 && ui_.Ask("Would you like to test the proxy list now?")) host_.PostTestAll();
    return count;
}

int CListModel::Paste(std::string_view clipboardText) {
    // Refused while busy, before anything is parsed.
    if (RefuseWhileBusy()) return -1;
    const int count = Import(clipboardText, kImportText, BareKindRule::kOffered);
    if (count >= 0) ui_.Log("Load " + std::to_string(count) + " proxies from the clipboard.\r\n");
    if (count > 0 && ui_.Ask("Would you like to test the proxy list now?")) host_.PostTestAll();
    return count;
}

bool CListModel::MayAddProxy() { return !RefuseWhileBusy(); }

bool CListModel::AddProxy(std::string_view ipText, std::string_view portText) {
    std::string joined(ipText);
    joined += ':';
    joined += portText;
    if (ImportProxies(joined, kImportText) == 1) {
        ui_.Log("Add the proxy " + joined + " to the list.\r\n");
        return true;
    }
    ui_.Message("The proxy you input is incorrect.");
    return false;
}
