#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/Paths.h"

namespace {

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
    std::string root = mkdtemp(pattern);
    std::string deep = root + "/a/b/c/VNT/";
    EXPECT_TRUE(CreateFolderPath(deep));
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_TRUE(CreateFolderPath(deep));  // existing folders are fine

    std::string blocked = root + "/file";
    FILE* f = fopen(blocked.c_str(), "w");
    fclose(f);
    EXPECT_FALSE(CreateFolderPath(blocked + "/VNT/"));
    std::filesystem::remove_all(root);
}

TEST(Paths, ProgramFolderIsTheFolderOfTheExecutable) {
    std::string folder = ProgramFolder();
    EXPECT_TRUE(std::filesystem::exists(folder + "/test_platform"));
}

TEST(Paths, OsVersionCodeIsCurrentUnlessOverridden) {
    EXPECT_EQ(OsVersionCode(), 110);
    SetOsVersionCodeForTests(104);
    EXPECT_EQ(OsVersionCode(), 104);
    SetOsVersionCodeForTests(110);
}
