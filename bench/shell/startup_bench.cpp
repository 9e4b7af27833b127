// Start-up to the main window shown: the program against a Qt Widgets
// hello-world built the same way, each started N times offscreen (default
// 20), alternately, with empty settings. Prints the medians and their ratio.
//
//   startup_bench [N]
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Beside(const char* name)
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string self = n > 0 ? std::string(path, size_t(n)) : std::string();
    return self.substr(0, self.rfind('/') + 1) + name;
}

// Seconds from starting the program to its "shown" line; negative on failure.
double TimeToShown(const std::string& program)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        if (const int null = open("/dev/null", O_WRONLY); null >= 0)
            dup2(null, 2);  // the platform's notes are no part of the measurement
        close(out[0]);
        close(out[1]);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char c = 0;
    const bool shown = read(out[0], &c, 1) == 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return shown && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QTemporaryDir home;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit().constData(), 1);
    setenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit().constData(), 1);
    const std::string hello = Beside("startup_hello"), quarn = Beside("startup_quarn");
    std::vector<double> helloTimes, quarnTimes;
    for (int i = 0; i < runs; ++i) {
        const double h = TimeToShown(hello), q = TimeToShown(quarn);
        if (h < 0 || q < 0) {
            std::fprintf(stderr, "a start failed\n");
            return 1;
        }
        helloTimes.push_back(h);
        quarnTimes.push_back(q);
    }
    std::printf("hello-world %.1f ms, program %.1f ms to the main window shown (medians of %d)\n",
                Median(helloTimes) * 1e3, Median(quarnTimes) * 1e3, runs);
    std::printf("ratio program / hello-world: %.2f (goal <= 1.2)\n", Median(quarnTimes) / Median(helloTimes));
    return 0;
}
