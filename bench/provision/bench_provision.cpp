// N modems provisioned at once by `vextan-cli provision`, each with its write and
// its verify, against N emulator programs on pseudo-terminals: for N = 1, 2, 4, 8
// and 16 the wall time of the whole run against the run of one alone, the processor
// time the station spent per port (user and system, as a share of one core over the
// run), and the station's peak memory. The emulators' own processor time is not
// counted: on real hardware they are the modems.
//
// Each round provisions the same modems again (--again) into one record per N.
//
// Usage: bench-provision [--rounds R] [--max N]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string binDir() {
    const char* dir = std::getenv("VEXTAN_BIN_DIR");
    return dir != nullptr && *dir != '\0' ? dir : VEXTAN_BIN_DIR_BUILT;
}

pid_t spawn(const std::vector<std::string>& args, int out, int err) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (out >= 0) ::dup2(out, STDOUT_FILENO);
        if (err >= 0) ::dup2(err, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

/// An emulator program on a pseudo-terminal; its device path.
struct Emulator {
    pid_t pid = -1;
    std::string pty;
};

Emulator startEmulator(int index) {
    int out[2];
    if (::pipe(out) != 0) return {};
    char serial[32];
    std::snprintf(serial, sizeof serial, "13A200:40B0%04X", index);
    const int devnull = ::open("/dev/null", O_WRONLY);
    Emulator e;
    e.pid = spawn({binDir() + "/vextan-emulator", "--family", "868", "--serial", serial,
                   "--guard-time", "500"},
                  out[1], devnull);
    ::close(out[1]);
    ::close(devnull);
    std::string line;
    char c = 0;
    pollfd p{out[0], POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    e.pty = line;
    return e;
}

struct Figures {
    double wall = 0;
    double cpu = 0;
    long maxRssKb = 0;
    int exitCode = -1;
};

Figures provision(int n, const fs::path& dir) {
    std::vector<Emulator> emulators;
    for (int i = 0; i < n; ++i) emulators.push_back(startEmulator(i));
    std::ofstream(dir / "line.json") << R"({"family":868,"ATPL":2,"ATEE":1,"ATKY":")"
                                     << "00112233445566778899AABBCCDDEEFF\"}";
    {
        std::ofstream units(dir / "units.csv");
        units << "unit,ATDL,ATID\n";
        for (int i = 0; i < n; ++i) units << "u" << i << "," << (i + 1) << "," << (i + 100) << "\n";
    }
    const fs::path record = dir / ("records-" + std::to_string(n) + ".sqlite");
    std::vector<std::string> args{binDir() + "/vextan-cli",
                                  "provision",
                                  "--again",
                                  "--template",
                                  (dir / "line.json").string(),
                                  "--units",
                                  (dir / "units.csv").string(),
                                  "--record",
                                  record.string()};
    for (const Emulator& e : emulators) {
        args.push_back("--port");
        args.push_back(e.pty);
    }
    const int devnull = ::open("/dev/null", O_WRONLY);
    const auto start = Clock::now();
    const pid_t pid = spawn(args, devnull, devnull);
    ::close(devnull);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Figures f;
    f.wall = std::chrono::duration<double>(Clock::now() - start).count();
    f.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    f.maxRssKb = usage.ru_maxrss;
    f.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (const Emulator& e : emulators) {
        ::kill(e.pid, SIGTERM);
        ::waitpid(e.pid, nullptr, 0);
    }
    return f;
}

}  // namespace

int main(int argc, char* argv[]) {
    int rounds = 3;
    int maxN = 16;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--max") == 0) maxN = std::atoi(argv[i + 1]);
    }
    char tmpl[] = "/tmp/bench-provision-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    std::printf("%4s %10s %10s %14s %16s %12s\n", "N", "wall s", "vs one", "cpu s/port",
                "cpu % core/port", "peak MiB");
    double one = 0;
    for (int n = 1; n <= maxN; n *= 2) {
        Figures best;
        best.wall = 1e9;
        for (int r = 0; r < rounds; ++r) {
            const Figures f = provision(n, dir);
            if (f.exitCode != 0) {
                std::fprintf(stderr, "N=%d: vextan-cli exited %d\n", n, f.exitCode);
                return 1;
            }
            if (f.wall < best.wall) best = f;
        }
        if (n == 1) one = best.wall;
        std::printf("%4d %10.2f %10.2f %14.4f %16.3f %12.1f\n", n, best.wall, best.wall / one,
                    best.cpu / n, 100.0 * best.cpu / n / best.wall,
                    static_cast<double>(best.maxRssKb) / 1024.0);
    }
    fs::remove_all(dir);
    return 0;
}
