// Every GSettings use of this test program goes to a keyfile in a fresh
// folder, never to the session's dconf, and the data folder is a fresh one.  GIO reads these variables once, at
// its first use, so they are set before main runs.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
struct GSettingsSandbox {
    std::string folder;
    GSettingsSandbox() {
        char pattern[] = "/tmp/vantor-switch-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        folder = pattern;
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        // Nothing of the program's data folder may land in the user's own.
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    }
    ~GSettingsSandbox() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
} g_sandbox;
}  // namespace
