/*
 * Checks where the program keeps its data and how the folders are made. DataFolder follows
 * XDG_DATA_HOME or the home folder, and HomeFolder falls back to the password database.
 * CreateFolderPath makes nested folders, and DataFolderProblem refuses a data folder that belongs
 * to another user. ScopedEnv changes one environment variable for a block and puts it back on
 * leaving, so no test leaks a setting into the next.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/Paths.h"

namespace {

// A null value unsets the variable. The old value is copied at construction, and the name pointer
// is kept, so it must outlive the object.
struct ScopedEnv {
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value) setenv(name, value, 1); else unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_, old_.c_str(), 1); else unsetenv(name_);
    }
    const char* name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace

TEST(Paths, DataFolderFollowsXdgDataHome) {
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(DataFolder(), "/srv/data/VNT/");
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", "/home/tester");
        EXPECT_EQ(DataFolder(), "/home/tester/.local/share/VNT/");
    }
    {
        // A relative XDG_DATA_HOME is invalid and ignored.
        ScopedEnv xdg("XDG_DATA_HOME", "relative/path");
        ScopedEnv home("HOME", "/home/tester");
        EXPECT_EQ(DataFolder(), "/home/tester/.local/share/VNT/");
    }
}

TEST(Paths, CreateFolderPathMakesEveryIntermediateFolder) {
    char pattern[] = "/tmp/vantor-paths-XXXXXX";
    // mkdtemp makes a fresh folder, so runs never share one; it is removed at the end.
    std::string root = mkdtemp(pattern);
    std::string deep = root + "/a/b/c/VNT/";
    EXPECT_TRUE(CreateFolderPath(deep));
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_TRUE(CreateFolderPath(deep));  // existing folders are fine

    // A plain file where a folder is needed makes the path impossible to create, and
    // CreateFolderPath reports false.
    std::string blocked = root + "/file";
    FILE* f = fopen(blocked.c_str(), "w");
    fclose(f);
    EXPECT_FALSE(CreateFolderPath(blocked + "/VNT/"));
    std::filesystem::remove_all(root);
}

TEST(Paths, ProgramFolderIsTheFolderOfTheExecutable) {
    std::string folder = ProgramFolder();
    // Holds when the test runs as the executable named test_platform.
    EXPECT_TRUE(std::filesystem::exists(folder + "/test_platform"));
}

TEST(Paths, OsVersionCodeIsCurrentUnlessOverridden) {
    EXPECT_EQ(OsVersionCode(), 110);
    SetOsVersionCodeForTests(104);
    EXPECT_EQ(OsVersionCode(), 104);
    // The override stays until set again, so the default is put back for later tests.
    SetOsVersionCodeForTests(110);
}

// Without HOME the home folder comes from the password database, never a
// shared folder that another user could have made first.
TEST(Paths, WithoutHomeTheDataFolderIsInTheUsersOwnHome) {
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    const passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    // HOME unset, empty or relative is ignored each time. Both the home and the data folder then
    // come from the password entry of the effective user.
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative"}) {
        ScopedEnv unset("HOME", home);
        EXPECT_EQ(HomeFolder(), entry->pw_dir) << (home ? home : "(unset)");
        EXPECT_EQ(DataFolder(), std::string(entry->pw_dir) + "/.local/share/VNT/");
    }
}

TEST(Paths, ADataFolderOfAnotherUserIsRefused) {
    char pattern[] = "/tmp/vantor-paths-XXXXXX";
    const std::string root = mkdtemp(pattern);
    const std::string own = root + "/own/VNT/";
    EXPECT_EQ(DataFolderProblem(own), "");
    EXPECT_TRUE(std::filesystem::is_directory(own));

    // Root may hand a folder to another user; anyone else finds one in "/".
    std::string foreign = "/";
    // For root, "/" would be its own folder, so a folder is made and handed to another owner
    // instead.
    if (geteuid() == 0) {
        foreign = root + "/foreign/VNT/";
        ASSERT_TRUE(CreateFolderPath(foreign));
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    }
    const std::string problem = DataFolderProblem(foreign);
    EXPECT_NE(problem.find("The data folder " + foreign + " belongs to another user"), std::string::npos) << problem;

    FILE* f = fopen((root + "/file").c_str(), "w");
    fclose(f);
    // A path through a plain file also gives a problem text.
    EXPECT_NE(DataFolderProblem(root + "/file/VNT/"), "");
    std::filesystem::remove_all(root);
}
