/*
 * Tests GrantFullAccess against POSIX modes: on a regular file it adds read and write for the
 * owner, keeps every other bit and returns 1, while a missing path or a symbolic link gives 0 and
 * is left as it is.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileAccess.h"
#include "support/TempDir.h"

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    // lstat reads a link's own mode rather than its target's; the mask keeps the permission bits
    // along with the setuid, setgid and sticky bits.
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(GrantFullAccess, OwnerGetsReadAndWriteOthersNothingMore) {
    TempDir folder;
    const struct {
        mode_t before;
        mode_t after;
    } cases[] = {{0400, 0600}, {0000, 0600}, {0600, 0600}, {0644, 0644}, {0640, 0640}, {0700, 0700}};
    for (const auto& c : cases) {
        const std::string path = folder.File("work.dat");
        WriteWholeFile(path, "x");
        ASSERT_EQ(chmod(path.c_str(), c.before), 0);
        EXPECT_EQ(GrantFullAccess(path), 1);
        EXPECT_EQ(ModeOf(path), c.after) << std::oct << c.before;
        unlink(path.c_str());
    }
}

TEST(GrantFullAccess, MissingFilesAndLinksAreLeftAlone) {
    TempDir folder;
    EXPECT_EQ(GrantFullAccess(folder.File("absent.dat")), 0);
    const std::string target = folder.File("target");
    WriteWholeFile(target, "x");
    chmod(target.c_str(), 0400);
    const std::string link = folder.File("link.dat");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // The link is refused, and its target keeps mode 0400 because the call does not follow the
    // link.
    EXPECT_EQ(GrantFullAccess(link), 0);
    EXPECT_EQ(ModeOf(target), 0400u);
}

}  // namespace
