/*
 * Helpers for opening the Firefox add-on and starting programs. One builds a percent-encoded file
 * URL to the add-on package in the program folder. One picks the first runnable program from
 * candidate names using PATH. One spawns a program without a shell and reaps it in the background,
 * passing this process's environment on.
 */
#include "browser/FirefoxAddon.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <thread>

extern char** environ;

std::string FirefoxAddonUrl(std::string_view programFolder) {
    std::string path(programFolder);
    for (char& c : path)
        if (c == '\\') c = '/';
    std::string plain = (path.empty() || path.front() != '/') ? "file:///" + path : "file://" + path;
    plain += "/";
    plain += kFirefoxAddonFile;

    static const char kHex[] = "0123456789ABCDEF";
    std::string url;
    for (unsigned char c : plain) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '.';
        if (keep) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // High nibble, then low: a space (0x20) becomes "%20".
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

std::string FindProgram(const std::vector<std::string>& candidates) {
    const char* pathVariable = std::getenv("PATH");
    std::string path = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    for (const std::string& name : candidates) {
        if (name.empty()) continue;
        if (name.find('/') != std::string::npos) {
            if (access(name.c_str(), X_OK) == 0) return name;
            continue;
        }
        // The bound is inclusive so that an empty last entry is still visited. An empty entry
        // means the current folder, so "/bin:" tries "/bin/name" and then "./name".
        for (size_t start = 0; start <= path.size();) {
            size_t colon = path.find(':', start);
            if (colon == std::string::npos) colon = path.size();
            std::string folder = path.substr(start, colon - start);
            std::string full = (folder.empty() ? "." : folder) + "/" + name;
            if (access(full.c_str(), X_OK) == 0) return full;
            start = colon + 1;
        }
    }
    return {};
}

bool LaunchDetached(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    // Waiting on the child, retried after signals, keeps it from lingering as a zombie without
    // blocking the caller.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}
