#include "model/ListFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <system_error>

#include "model/BlockDigest.h"
#include "model/ListFileFormat.h"
#include "model/ProxyList.h"
#include "platform/FileAccess.h"
#include "platform/Paths.h"
#include "platform/UserInterface.h"

namespace {

// Blocks of the list file as the saving thread hands them to the file and
// to the digest: large enough that a write and a hand-over are rare.
constexpr size_t kWriteBlock = size_t{1} << 20;

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

void SyncFolderOf(const std::string& path) {
    int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A new file of our own at path: whatever lies there (a leftover, or a link
// planted by someone else) is removed, and the file is created exclusively,
// so that a write never goes through a link to a file elsewhere.  -1 when
// path cannot be had.
int CreateExclusively(const std::string& path) {
    ::unlink(path.c_str());
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Writes data to path, flushed to disk.  The file is removed again on failure.
bool WriteDurably(const std::string& path, std::string_view data) {
    int fd = CreateExclusively(path);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok) ::unlink(path.c_str());
    return ok;
}

// A read-only view of a whole file; empty when the file is missing or empty.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return;
        exists_ = true;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                data_ = static_cast<const uint8_t*>(p);
                size_ = static_cast<size_t>(st.st_size);
                ::madvise(p, size_, MADV_SEQUENTIAL);
            }
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool Exists() const { return exists_; }
    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    bool exists_ = false;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// Encodes into blocks; each full block goes to the file, whose write-back
// to disk starts at once, and to the digest thread.
class DigestingWriter {
public:
    explicit DigestingWriter(int fd) : fd_(fd) { buffer_.reserve(kWriteBlock + kPlainRecordBound); }

    std::string& Buffer() { return buffer_; }
    void FlushIfFull() {
        if (buffer_.size() >= kWriteBlock) Flush();
    }
    void Flush() {
        if (buffer_.empty()) return;
        ok_ = ok_ && WriteAll(fd_, buffer_.data(), buffer_.size());
        if (ok_) ::sync_file_range(fd_, written_, static_cast<off_t>(buffer_.size()), SYNC_FILE_RANGE_WRITE);
        written_ += static_cast<off_t>(buffer_.size());
        buffer_ = digest_.Add(std::move(buffer_));
        buffer_.reserve(kWriteBlock + kPlainRecordBound);
    }
    // The digest of everything flushed; empty after a failed write.
    std::string Finish() {
        std::string digest = digest_.Finish();
        return ok_ ? digest : std::string();
    }

private:
    int fd_;
    CBlockDigest digest_;
    std::string buffer_;
    off_t written_ = 0;
    bool ok_ = true;
};

std::string PendingPath(const std::string& path) { return path + ".new"; }

}  // namespace

std::string DigestText(const uint8_t* data, size_t size) {
    CMd5 md5;
    md5.Update(data, size);
    return md5.Finish();
}

std::string FileDigestText(const std::string& path) {
    MappedFile file(path);
    if (!file.Data()) return "";
    return DigestText(file.Data(), file.Size());
}

CListFileStore::CListFileStore(std::string listPath) : listPath_(std::move(listPath)) {}

bool CListFileStore::Save(const CProxyList& list) {
    std::lock_guard<std::mutex> lock(saveLock_);
    CreateFolderPath(FolderOf(listPath_));
    const std::string listPending = PendingPath(listPath_);
    const std::string checkPending = PendingPath(CheckPath());

    int fd = CreateExclusively(listPending);
    if (fd < 0) return false;
    DigestingWriter writer(fd);
    ListFileHeader header;
    header.lastTestTime = list.lastTestTime;
    header.recordCount = static_cast<int32_t>(list.master.size());
    header.working = list.working.load();
    header.anonymous = list.anonymous.load();
    header.switchCount = list.switchCount.load();
    AppendListHeader(writer.Buffer(), header);
    std::string kinds;
    kinds.reserve(list.master.size());
    for (size_t i = 0; i < list.master.size(); ++i) {
        PrefetchAhead(list.master, i);
        AppendListRecord(writer.Buffer(), *list.master[i]);
        kinds.push_back(static_cast<char>(list.master[i]->kind));
        writer.FlushIfFull();
    }
    AppendListKinds(writer.Buffer(), kinds);
    writer.Flush();
    const std::string digest = writer.Finish();
    bool ok = !digest.empty() && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    // The new list replaces the old one only together with its check file;
    // without the check file the next start would refuse the new list.
    if (!ok || !WriteDurably(checkPending, digest)) {
        ::unlink(listPending.c_str());
        return false;
    }
    if (::rename(listPending.c_str(), listPath_.c_str()) != 0) {
        ::unlink(listPending.c_str());
        ::unlink(checkPending.c_str());
        return false;
    }
    ::rename(checkPending.c_str(), CheckPath().c_str());
    SyncFolderOf(listPath_);
    GrantFullAccess(listPath_);
    GrantFullAccess(CheckPath());
    return true;
}

// A save that died leaves its pending files.  Before its list file was
// renamed, the old pair is whole and the pending files are dropped; after
// it, only the check file's rename is missing.
void CListFileStore::SettleInterruptedSave() {
    const std::string listPending = PendingPath(listPath_);
    const std::string checkPending = PendingPath(CheckPath());
    if (FileExists(listPending)) {
        ::unlink(listPending.c_str());
        ::unlink(checkPending.c_str());
        return;
    }
    if (!FileExists(checkPending)) return;
    MappedFile pending(checkPending);
    std::string digest(reinterpret_cast<const char*>(pending.Data()), pending.Size());
    if (!digest.empty() && digest == FileDigestText(listPath_)) {
        ::rename(checkPending.c_str(), CheckPath().c_str());
        SyncFolderOf(listPath_);
    } else {
        ::unlink(checkPending.c_str());
    }
}

bool CListFileStore::KeepDamagedList() {
    const std::string kept = KeptPath();
    ::unlink(kept.c_str());
    // A second name for the same file: the next save renames a new file over
    // "list.dat" and never writes into this one.
    if (::link(listPath_.c_str(), kept.c_str()) == 0) return true;
    MappedFile file(listPath_);
    return WriteDurably(kept, std::string_view(reinterpret_cast<const char*>(file.Data()), file.Size()));
}

bool CListFileStore::WriteCheckFile(const std::string& digest) {
    const std::string pending = PendingPath(CheckPath());
    if (!WriteDurably(pending, digest)) return false;
    if (::rename(pending.c_str(), CheckPath().c_str()) != 0) {
        ::unlink(pending.c_str());
        return false;
    }
    return true;
}

// The check file while a load runs: a mark that names the digest of the
// list being read.  A load that dies (a kill, a logout, a power cut) leaves
// the mark, and the next start reads the same list once more; a second load
// that dies too leaves the retry mark, and the list is refused then, so that
// a list whose reading itself crashes the program cannot crash every start.
namespace {
std::string LoadingMark(const std::string& digest) { return "loading " + digest; }
std::string RetryMark(const std::string& digest) { return "retrying " + digest; }

bool IsDigest(std::string_view text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The digest a check file vouches for: its whole text, or the one of the
// mark of a load that did not finish; empty for anything else.
std::string DigestNamedBy(const std::string& held) {
    if (IsDigest(held)) return held;
    if (held.size() > 8 && held == LoadingMark(held.substr(8)) && IsDigest(held.substr(8))) return held.substr(8);
    return "";
}
}  // namespace

// The check file's text; nullopt when there is none.
std::optional<std::string> CListFileStore::ReadCheckFile() const {
    const int check = ::open(CheckPath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (check < 0) return std::nullopt;
    char stored[51] = {};
    const ssize_t n = ::read(check, stored, 50);
    ::close(check);
    return std::string(stored, strnlen(stored, static_cast<size_t>(std::max<ssize_t>(n, 0))));
}

CListFileStore::LoadResult CListFileStore::Load(CProxyList& list, IUserInterface& ui) {
    using Outcome = ParsedListFile::Outcome;
    LoadResult result;
    SettleInterruptedSave();
    auto refuse = [&](const std::string& why, bool keep) {
        std::string text = "Your proxy list file is corrupted. VNT fixed it but the old list is lost.";
        if (!why.empty()) ui.Log(why);
        if (keep && KeepDamagedList()) {
            text += "\n\nThe refused list file is kept as " + KeptPath() + ".";
            ui.Log("The refused list file is kept as " + KeptPath() + ".\r\n");
        }
        ui.Message(text);
        result.refused = true;
        return result;
    };
    // Both names are ours alone: a link there is refused, never followed.
    if (IsLink(listPath_) || IsLink(CheckPath()))
        return refuse("The list file or its check file is a link to another file; it is not read.\r\n",
                      FileExists(listPath_) || IsLink(listPath_));

    MappedFile file(listPath_);
    // The digest is the floor of a load.  It is made on a thread of its own
    // while this one reads the records on the word of the check file, under
    // the mark of the digest that the check file names; a check file that
    // names none waits for the digest as before.
    auto digestFile = [&file] { return file.Data() ? DigestText(file.Data(), file.Size()) : std::string(); };
    std::future<std::string> digesting;
    try {
        digesting = std::async(std::launch::async, digestFile);
    } catch (const std::system_error&) {
        digesting = std::async(std::launch::deferred, digestFile);  // no thread to be had: digested after the parse
    }
    const std::optional<std::string> held = ReadCheckFile();
    std::optional<ParsedListFile> parsed;
    if (const std::string named = held ? DigestNamedBy(*held) : std::string(); file.Data() && !named.empty()) {
        WriteCheckFile(*held == named ? LoadingMark(named) : RetryMark(named));
        parsed = ParseListFile(file.Data(), file.Size());
    }
    const std::string digest = digesting.get();

    std::string mark = LoadingMark(digest);
    if (held) {
        if (*held == LoadingMark(digest) && !digest.empty()) {
            ui.Log("The last load of the list file did not finish; it is read once more.\r\n");
            mark = RetryMark(digest);
        } else if (*held != digest) {
            if (parsed) WriteCheckFile(*held);
            return refuse("", file.Data() != nullptr);
        }
    }

    if (!file.Exists()) {
        // Nothing to read; an empty check file stays until the first save.
        WriteCheckFile("");
        return result;
    }
    if (!parsed) {
        WriteCheckFile(mark);
        parsed = ParseListFile(file.Data(), file.Size());
    }

    switch (parsed->outcome) {
    case Outcome::kNotAList:
    case Outcome::kWrongVersion:
        // Some other file under this name: nothing is read, and it is kept
        // aside so that the next save does not destroy it.  The empty check
        // file refuses it at the next start unless a save comes first.
        if (file.Data()) KeepDamagedList();
        WriteCheckFile("");
        return result;
    case Outcome::kTruncatedHeader:
        if (KeepDamagedList()) ui.Log("The damaged list file is kept as " + KeptPath() + ".\r\n");
        WriteCheckFile("");
        return result;
    case Outcome::kDamagedRecords:
        if (KeepDamagedList()) ui.Log("The damaged list file is kept as " + KeptPath() + ".\r\n");
        break;
    case Outcome::kComplete:
        break;
    }

    list.lastTestTime = parsed->header.lastTestTime;
    list.working = parsed->header.working;
    list.anonymous = parsed->header.anonymous;
    // Nothing raises the Switch counter: a figure in the file is not ours.
    list.switchCount = 0;
    list.master.reserve(list.master.size() + parsed->records.size());
    for (auto& record : parsed->records) {
        if (record->status == 1) result.active = record.get();
        list.master.push_back(record.release());
    }
    list.master.shrink_to_fit();
    if (parsed->skippedRecords > 0)
        ui.Log("Skipped " + std::to_string(parsed->skippedRecords) + " damaged proxies of the list file.\r\n");
    result.read = true;
    result.loaded = static_cast<int>(parsed->records.size());
    WriteCheckFile(digest);
    return result;
}
