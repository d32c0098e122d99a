#include "platform/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int GrantFullAccess(const std::string& path) {
    // A link planted under a work file's name must not lend its rights to
    // whatever it points at.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // An owner-unreadable file cannot be opened; its mode can still be set.
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
        return ::chmod(path.c_str(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR) == 0 ? 1 : 0;
    }
    struct stat st {};
    int result = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const mode_t wanted = (st.st_mode & 07777) | S_IRUSR | S_IWUSR;
        result = (wanted == (st.st_mode & 07777) || ::fchmod(fd, wanted) == 0) ? 1 : 0;
    }
    ::close(fd);
    return result;
}
