// How soon "vantor check" prints its first result line for an input of
// 1,000,000 lines (a working lab proxy first, then loopback addresses where
// nothing listens), beside the time `wc -l` and `cat` need to read the same
// file in the same run.  The clock runs from the start of the process to
// the first byte on its standard output.  A number argument sets the lines.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/VantorProcess.h"
#include "platform/Paths.h"
#include "support/LabServer.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds from the start of argv to its first output byte (or its end when
// waitForOutput is false); the program is ended once it has written.
double TimeProgram(const std::vector<std::string>& args, const std::vector<std::string>& env, bool waitForOutput) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const Clock::time_point started = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(out[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        if (!waitForOutput) dup2(null, 1);
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    double seconds = -1;
    if (waitForOutput) {
        pollfd wait{out[0], POLLIN, 0};
        if (poll(&wait, 1, 60000) == 1)
            seconds = std::chrono::duration<double>(Clock::now() - started).count();
        kill(-pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!waitForOutput) seconds = std::chrono::duration<double>(Clock::now() - started).count();
    close(out[0]);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 1000000;
    LabServer lab;
    if (!lab.Start()) return 1;
    TempDir home("vantor-first-line");
    if (!WriteLabSettings(lab, home.Path())) return 1;
    const std::string working = lab.Address() + ":" + std::to_string(lab.AddListener(lab.Address(), 0, LabServer::Behaviour::kPages));
    std::string list = working + "\n";
    for (int i = 1; i < lines; ++i) {
        list += "127.79." + std::to_string((i >> 12) & 255) + "." + std::to_string((i >> 4) & 255) + ":" +
                std::to_string(20000 + (i & 15)) + "\n";
    }
    const std::string path = home.File("million.txt");
    FILE* f = std::fopen(path.c_str(), "w");
    std::fwrite(list.data(), 1, list.size(), f);
    std::fclose(f);

    const double first = TimeProgram({ProgramFolder() + "/vantor", "check", "--concurrency", "1000", "--timeout", "2",
                                      "--items", "speed", "--format", "json", path},
                                     {"XDG_DATA_HOME=" + home.Path() + "/data", "HOME=" + home.Path(), "DISPLAY="}, true);
    const double wc = TimeProgram({"wc", "-l", path}, {}, false);
    const double cat = TimeProgram({"cat", path}, {}, false);
    std::printf("input: %d lines, %.1f MB\n", lines, list.size() / 1e6);
    std::printf("vantor check, first result line: %.3f s (target 1 s)\n", first);
    std::printf("wc -l of the same file:          %.3f s\n", wc);
    std::printf("cat of the same file:            %.3f s\n", cat);
    return first >= 0 ? 0 : 1;
}
