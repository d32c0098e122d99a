#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A list file in the lists folder as the service reads it: only a regular
// file named directly in the folder, with no link followed, so a link
// planted in the folder cannot hand out /etc/passwd or /proc/self/environ.

// What tells a changed file: it was replaced (device, inode), rewritten
// (size, time), or is gone or not a regular file (regular false).
struct FileIdentity {
    bool regular = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t changedNs = -1;
    bool operator==(const FileIdentity&) const = default;
};

struct ListFileText {
    FileIdentity identity;
    std::int64_t changedSeconds = 0;  // of the file's last change, since the epoch
    std::string text;
};

// The identity of name in the folder open as folderFd, without opening it.
FileIdentity IdentityAt(int folderFd, const char* name);

// The text of name in the folder, or nothing when it is missing, a link, or
// not a regular file.
std::optional<ListFileText> ReadListFile(int folderFd, const char* name);
