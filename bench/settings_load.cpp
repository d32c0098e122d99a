// How long start takes to read the settings file: the usual small file, one
// with a 1 MiB value, and a 50 MB file of foreign lines.  Files go to a
// fresh folder under /tmp and are removed at the end.
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/AtomicFile.h"
#include "settings/Settings.h"
#include "support/TempDir.h"

namespace {

double LoadMilliseconds(const std::string& path) {
    const auto started = std::chrono::steady_clock::now();
    const CSettings s = LoadSettings(path, 110, "/opt/vantor");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (s.Timeout < 0) std::puts("");  // keeps the load from being optimised away
    return ms;
}

}  // namespace

int main() {
    TempDir folder("vantor-settings-bench");
    const std::string path = folder.File("VNT_Setting.ini");

    SaveSettings(DefaultSettings(110), path);
    std::printf("%-40s %10.2f ms\n", "defaults (41 keys)", LoadMilliseconds(path));

    CSettings longValue = DefaultSettings(110);
    longValue.ProxyJudge = "http://" + std::string(1 << 20, 'j') + "/azenv.php";
    SaveSettings(longValue, path);
    std::printf("%-40s %10.2f ms\n", "one value of 1 MiB", LoadMilliseconds(path));

    std::string big = "[Other]\r\n";
    while (big.size() < (50u << 20)) big += "ForeignKey" + std::to_string(big.size()) + "=" + std::string(80, 'v') + "\r\n";
    ReplaceFileAtomically(path, big);
    SaveSettings(DefaultSettings(110), path);
    std::printf("%-40s %10.2f ms\n", "50 MB file, keys at its end", LoadMilliseconds(path));
    return 0;
}
