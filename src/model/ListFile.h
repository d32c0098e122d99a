#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class CProxyList;
class CProxyRecord;
class IUserInterface;

// MD5 of a block of bytes as 32 lower-case hexadecimal digits.
std::string DigestText(const uint8_t* data, size_t size);
// The same for a whole file; the empty text for a missing or empty file.
std::string FileDigestText(const std::string& path);

// The list file "list.dat" and its check file "list.dat.crc", which holds
// the list file's digest.  The pair guards the start of the program: a list
// file that does not match its check file is refused, and a check file that
// is empty while the list file exists marks a load that never finished.
//
// A save never overwrites either file in place: both are written beside
// their final names, flushed to disk and renamed, so a crash or a full disk
// leaves the old pair or the new one.  A leftover of an interrupted save is
// settled at the next load.
class CListFileStore {
public:
    explicit CListFileStore(std::string listPath);

    const std::string& ListPath() const { return listPath_; }
    std::string CheckPath() const { return listPath_ + ".crc"; }
    // Where a list file that could not be read in full is kept, so that the
    // next save does not destroy it.
    std::string KeptPath() const { return listPath_ + ".corrupt"; }

    // Writes the master list, the last-test time and the counters.  Saves
    // from several threads are serialised.  False when nothing was replaced.
    bool Save(const CProxyList& list);

    struct LoadResult {
        bool refused = false;           // the corrupted-list message was shown
        bool read = false;              // the records were reached and appended
        int loaded = 0;                 // records appended to the master list
        CProxyRecord* active = nullptr; // the last loaded record whose status is 1
    };
    // Appends the records of the list file to the master list and restores
    // the last-test time and counters.  Runs before any worker exists.
    LoadResult Load(CProxyList& list, IUserInterface& ui);

private:
    void SettleInterruptedSave();
    std::optional<std::string> ReadCheckFile() const;
    bool KeepDamagedList();
    bool WriteCheckFile(const std::string& digest);

    std::string listPath_;
    std::mutex saveLock_;
};
