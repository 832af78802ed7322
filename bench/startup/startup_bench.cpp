// Start-up to the first painted panel and exit, measured as whole processes:
// the real tmv72 on the bundled simulated mainframe against the bare Qt
// program that opens one window with the same widgets (bare_panel.cpp). Each
// run is ended by the exit hook (exit_shim.cpp, preloaded), which ends the
// outermost QEventLoop::exec once every visible window has been painted, so
// both leave through their own normal way out. The two run alternately,
// offscreen; the figures are the medians of the wall time (from spawning the
// process to reaping it) and of the peak memory (the child's max RSS), and
// their ratios.
//
//   build/default/bin/tmv72_bench_startup [runs, default 11] [--default-screen] [--any-cpu]
//
// The benchmark and every run are kept on the one CPU it starts on: on a
// virtual machine the two CPUs may run at different speeds from one moment
// to the next, and a program that the scheduler happened to start on the
// slower one showed it in every run. --any-cpu leaves the choice to the
// scheduler.
//
// Both run on an offscreen screen of 1280x1024, which holds either window.
// Qt's own offscreen screen is 800 px wide, narrower than the panel's 861:
// there the panel, which fits itself to the screen, scrolls its layout,
// while the bare window spills over the edge; --default-screen measures
// that case.
//
// A run that does not end within 30 s, ends with a status other than 0, or
// was not ended by the hook (no line in its log) stops the benchmark: a
// program that keeps its loop elsewhere than in QEventLoop::exec would
// otherwise be timed by something else than its start-up.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

struct Program {
    const char *name;
    std::string path;
    std::vector<double> wallMs, rssKiB, paintedMs;
};

struct Run {
    double wallMs = 0;
    double rssKiB = 0;
    double paintedMs = 0; // the hook's "usable": from its loading to every window painted
};

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "tmv72_bench_startup: %s\n", what.c_str());
    std::exit(1);
}

// The offscreen platform, on a screen of 1280x1024 described in `screen`
// (empty: Qt's default screen).
std::string g_platform = "offscreen";

// The environment of every run: ours, offscreen, the hook preloaded and
// logging to `log`, the simulated mainframe, and no vendor VISA or trace.
std::vector<std::string> runEnvironment(const std::string &log)
{
    const char *drop[] = {"QT_QPA_PLATFORM=", "LD_PRELOAD=", "SHIM_", "TMV72_VISA_"};
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        bool keep = true;
        for (const char *d : drop)
            keep = keep && std::strncmp(*e, d, std::strlen(d)) != 0;
        if (keep)
            env.emplace_back(*e);
    }
    env.emplace_back("QT_QPA_PLATFORM=" + g_platform);
    env.emplace_back("LD_PRELOAD=" TMV72_BENCH_SHIM);
    env.emplace_back("SHIM_MODE=exit");
    env.emplace_back("SHIM_LOG=" + log);
    env.emplace_back("TMV72_VISA_SIM=" TMV72_BENCH_MAINFRAME);
    return env;
}

Run runOnce(const Program &program, const std::string &scratch)
{
    const std::string log = scratch + ".log", out = scratch + ".out";
    unlink(log.c_str());
    std::vector<std::string> env = runEnvironment(log);
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program.path;
    char *argv[] = {path.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);

    const double start = nowMs();
    pid_t pid = 0;
    const int err = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0)
        fail("cannot start " + path + ": " + std::strerror(err));

    // SIGCHLD is blocked in this process: wait for it with a deadline.
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    const timespec deadline{30, 0};
    int got = -1;
    do
        got = sigtimedwait(&chld, nullptr, &deadline);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        fail(path + " did not end within 30 s: the exit hook never ended its event loop");
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        fail("cannot reap " + path + ": " + std::strerror(errno));
    Run r;
    r.wallMs = nowMs() - start;
    r.rssKiB = static_cast<double>(usage.ru_maxrss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(path + " ended with status " + std::to_string(status) + "; its output:\n" + readFile(out));

    // The hook writes "exit loopEntered=..ms usable=..ms" when it ends the loop.
    const std::string line = readFile(log);
    const size_t at = line.find("usable=");
    if (line.rfind("exit ", 0) != 0 || at == std::string::npos)
        fail(path + " ended, but not by the exit hook (no line in its log); its output:\n" + readFile(out));
    r.paintedMs = std::atof(line.c_str() + at + 7);
    unlink(log.c_str());
    unlink(out.c_str());
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 11;
    bool defaultScreen = false, anyCpu = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--default-screen")
            defaultScreen = true;
        else if (a == "--any-cpu")
            anyCpu = true;
        else if ((runs = std::atoi(a.c_str())) < 1)
            fail("usage: tmv72_bench_startup [runs] [--default-screen] [--any-cpu]; '" + a +
                 "' is not a positive number of runs");
    }
    std::string where = "any CPU";
    if (!anyCpu) {
        const int cpu = sched_getcpu();
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (cpu < 0 || sched_setaffinity(0, sizeof one, &one) != 0)
            fail(std::string("cannot keep the runs on one CPU: ") + std::strerror(errno));
        where = "CPU " + std::to_string(cpu);
    }
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, nullptr);

    const std::string scratch = "/tmp/tmv72_bench_startup." + std::to_string(getpid());
    const std::string screen = scratch + ".screen.json";
    if (!defaultScreen) {
        std::ofstream(screen) << R"({"screens": [{"name": "bench", "x": 0, "y": 0, )"
                                 R"("width": 1280, "height": 1024, "logicalDpi": 96}]})";
        g_platform = "offscreen:configfile=" + screen;
    }
    Program bare{"bare Qt program", TMV72_BENCH_BARE, {}, {}, {}};
    Program panel{"tmv72", TMV72_BENCH_PANEL, {}, {}, {}};

    std::printf("start-up to the first painted panel and exit, offscreen (%s), on %s, "
                "%d alternating runs each\n",
                defaultScreen ? "Qt's default screen" : "a 1280x1024 screen", where.c_str(), runs);
    std::printf("load average before: %s\n", loadAverage().c_str());
    // One run of each first, not counted: the font cache and the files in memory.
    runOnce(bare, scratch);
    runOnce(panel, scratch);
    for (int i = 0; i < runs; ++i)
        for (Program *p : {&bare, &panel}) {
            const Run r = runOnce(*p, scratch);
            std::printf("run %2d  %-16s %8.1f ms %8.0f KiB  painted after %6.1f ms\n", i + 1, p->name,
                        r.wallMs, r.rssKiB, r.paintedMs);
            p->wallMs.push_back(r.wallMs);
            p->rssKiB.push_back(r.rssKiB);
            p->paintedMs.push_back(r.paintedMs);
        }
    std::printf("load average after:  %s\n\n", loadAverage().c_str());

    std::printf("%-18s %12s %14s %14s\n", "median of runs", "wall, ms", "max RSS, KiB", "painted, ms");
    for (const Program *p : {&bare, &panel})
        std::printf("%-18s %12.1f %14.0f %14.1f\n", p->name, median(p->wallMs), median(p->rssKiB),
                    median(p->paintedMs));
    const double wall = median(panel.wallMs) / median(bare.wallMs);
    const double rss = median(panel.rssKiB) / median(bare.rssKiB);
    const double painted = median(panel.paintedMs) / median(bare.paintedMs);
    std::printf("%-18s %11.3fx %13.3fx %13.3fx\n\n", "tmv72 / bare", wall, rss, painted);
    std::printf("wall time   <= 1.05x the bare program: %s\n", wall <= 1.05 ? "met" : "MISSED");
    std::printf("peak memory <= 1.05x the bare program: %s\n", rss <= 1.05 ? "met" : "MISSED");
    std::printf("(painted: from the hook's loading to every visible window painted; for information)\n");
    unlink(screen.c_str());
    return 0;
}
