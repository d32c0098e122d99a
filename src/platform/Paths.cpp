/*
 * Finds the folders the program works in and checks paths against them. HomeFolder backs
 * DataFolder and DocumentsFolder when their XDG variables are unset or not absolute.
 * DataFolderProblem makes the data folder through CreateFolderPath before it checks the folder's
 * owner. PathIsWithin compares real paths, resolving only the part of each path that exists, so a
 * file not yet written can still be tested.
 */
#include "platform/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {
std::atomic<int> g_osVersionCode{110};
}

std::string ProgramFolder() {
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so one byte is left spare and the returned length bounds
    // the string.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    std::string path(buffer, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    // A relative or empty HOME is not used, so the data folder is never placed under the working
    // folder.
    if (home && *home == '/') return home;
    // Without HOME the password database knows the home folder; a shared
    // folder such as /tmp would let another user create the data folder first.
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/";
}

std::string DataFolderProblem(const std::string& folder) {
    CreateFolderPath(folder);
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "Vantor cannot create its data folder " + folder + ".";
    // An existing folder of another user passes CreateFolderPath, so ownership is checked on its
    // own.
    if (st.st_uid != geteuid())
        return "The data folder " + folder +
               " belongs to another user. Vantor does not keep its settings and lists there; remove that folder, "
               "or set XDG_DATA_HOME to a folder of your own.";
    return "";
}

std::string DataFolder() {
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        base = HomeFolder() + "/.local/share";
    }
    // "/data/" and "/data" both give "/data/VNT/".
    if (base.back() != '/') base += '/';
    return base + "VNT/";
}

namespace {

// The value of XDG_DOCUMENTS_DIR in a user-dirs.dirs file: a quoted path
// that starts with "$HOME/" or "/".
std::string DocumentsFromUserDirs(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    while (std::getline(in, line)) {
        // Only lines that begin exactly with the key count, and the first such line decides even
        // when its value is refused.
        if (line.compare(0, key.size(), key) != 0) continue;
        const size_t end = line.find('"', key.size());
        if (end == std::string::npos) return {};
        std::string value = line.substr(key.size(), end - key.size());
        // substr(5) keeps the slash: "$HOME/Docs" gives HomeFolder() + "/Docs".
        if (value.compare(0, 6, "$HOME/") == 0) return HomeFolder() + value.substr(5);
        if (value.size() > 1 && value[0] == '/') return value;
        return {};
    }
    return {};
}

}  // namespace

std::string DocumentsFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const std::string config = xdg && *xdg == '/' ? std::string(xdg) : HomeFolder() + "/.config";
    std::string folder = DocumentsFromUserDirs(config + "/user-dirs.dirs");
    if (folder.empty()) folder = HomeFolder() + "/Documents";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

namespace {

// The real path of the deepest existing folder along path, with the rest
// of path appended as written.
std::string ResolvedPath(const std::string& path) {
    // Moves one component at a time from head to tail until realpath accepts head. For
    // "/home/u/new/a.txt" with only "/home/u" existing, the result is the real path of "/home/u"
    // followed by "/new/a.txt".
    std::string head = path;
    std::string tail;
    while (!head.empty()) {
        char buffer[PATH_MAX];
        if (realpath(head.c_str(), buffer)) return std::string(buffer) + tail;
        const size_t slash = head.rfind('/');
        if (slash == std::string::npos) break;
        tail = head.substr(slash) + tail;
        head.resize(slash);
    }
    return path;
}

}  // namespace

bool PathIsWithin(const std::string& path, const std::string& folder) {
    const std::string inner = ResolvedPath(path);
    std::string outer = ResolvedPath(folder);
    if (inner == outer) return true;
    // The added slash stops "/opt/appx" from counting as inside "/opt/app".
    if (outer.empty() || outer.back() != '/') outer += '/';
    return inner.compare(0, outer.size(), outer) == 0;
}

bool CreateFolderPath(const std::string& path) {
    // Starting at 1 skips the leading slash. Each parent is tried in turn and mkdir failures, such
    // as an existing folder, are ignored, because the stat at the end decides the result.
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0700);
    }
    mkdir(path.c_str(), 0700);
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int OsVersionCode() { return g_osVersionCode.load(); }
void SetOsVersionCodeForTests(int code) { g_osVersionCode = code; }
