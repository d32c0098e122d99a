/*
 * Reads a list file from the open folder and describes it by device, inode, size and change time,
 * refusing links and anything but a regular file. IdentityAt only stats, so a caller can compare
 * it cheaply against the identity a read recorded.
 */
#include "ListFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

FileIdentity IdentityOf(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return {};
    // changedNs joins seconds and nanoseconds into one count: 5 s and 2 ns give 5000000002.
    return FileIdentity{true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                        static_cast<std::int64_t>(st.st_size),
                        std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

FileIdentity IdentityAt(int folderFd, const char* name) {
    struct stat st {};
    if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    return IdentityOf(st);
}

std::optional<ListFileText> ReadListFile(int folderFd, const char* name) {
    // O_NONBLOCK: a FIFO planted under a list's name must not hold the open.
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<ListFileText> file;
    // The identity comes from this fstat, taken before reading, so a file that grows meanwhile
    // keeps its old size here and a later stat finds it changed.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        file.emplace();
        file->identity = IdentityOf(st);
        file->changedSeconds = st.st_mtim.tv_sec;
        file->text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t have = 0;
        for (;;) {
            // A zero-length file starts with an empty buffer, so the first pass grows it by 65536
            // and the read of 0 bytes then trims it back to empty.
            if (have == file->text.size()) file->text.resize(have + 65536);  // it grew while read
            const ssize_t n = ::read(fd, file->text.data() + have, file->text.size() - have);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                file->text.resize(have);
                if (n < 0) file.reset();
                break;
            }
            have += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    return file;
}
