#include "support/XServer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

void Stop(pid_t pid)
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

// Starts Xvfb on the first free display; returns its process id (0 when it
// did not start) and its display number.
pid_t StartXvfb(int width, int height, std::string& display)
{
    // Without standard streams the pipe would take their numbers, which Xvfb
    // takes over for its own.
    for (int fd = 0; fd < 3; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) < 0)
            return 0;
    int ready[2];
    if (pipe(ready) != 0)
        return 0;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // the server goes with who started it, however that ends
        close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    // Xvfb writes its display number once it accepts clients, then a line
    // end: it ends itself when it cannot write that, so the pipe stays open
    // until the line is whole.
    std::string number;
    while (pid > 0 && number.find('\n') == std::string::npos) {
        char part[16];
        const ssize_t n = read(ready[0], part, sizeof part);
        if (n > 0)
            number.append(part, size_t(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(ready[0]);
    if (number.find('\n') == std::string::npos || number.size() < 2) {
        if (pid > 0)
            Stop(pid);
        return 0;
    }
    display = ":" + number.substr(0, number.find('\n'));
    return pid;
}

} // namespace

XServer::XServer(int width, int height, bool windowManager) : windowManager_(windowManager)
{
    std::string display;
    server_ = StartXvfb(width, height, display);
    if (!server_)
        return;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (!windowManager)
        return;
    // Ready once it has run its start-up command: from then on it frames
    // every window mapped. (Windows mapped before it would be framed later,
    // unseen by a toolkit that has already asked which window manager runs.)
    char folder[] = "/tmp/kvt-wm-XXXXXX";
    if (!mkdtemp(folder))
        return;
    const std::string ready = std::string(folder) + "/ready";
    manager_ = fork();
    if (manager_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        const std::string startup = "touch " + ready;
        execlp("openbox", "openbox", "--sm-disable", "--startup", startup.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (manager_ > 0 && access(ready.c_str(), F_OK) != 0) {
        if (waitpid(manager_, nullptr, WNOHANG) != 0)
            manager_ = 0; // it ended
        else if (std::chrono::steady_clock::now() > deadline) {
            Stop(manager_);
            manager_ = 0;
        }
        usleep(10000);
    }
    unlink(ready.c_str());
    rmdir(folder);
    if (manager_ < 0)
        manager_ = 0;
}

XServer::~XServer()
{
    Stop(manager_);
    Stop(server_);
}

int RunOnOwnXServer(const std::string& gtestFilter, int width, int height, bool windowManager, int seconds,
                    std::string& output)
{
    // All made before the fork: the caller has threads, so the child may
    // only call what does not allocate.
    const std::string size = std::string(kOwnXServerVariable) + "=" + std::to_string(width) + "x" +
                             std::to_string(height) + (windowManager ? "" : " bare");
    const std::string filter = "--gtest_filter=" + gtestFilter;
    // The child runs exactly that one test: none of the parent's test-runner
    // settings (shard, filter, repeat, shuffle, result file) may reach it, or
    // a sharded parent's child would run no test, or overwrite its results.
    std::vector<char*> environment;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, size.c_str(), std::strlen(kOwnXServerVariable) + 1) != 0 &&
            std::strncmp(*e, "GTEST_", 6) != 0)
            environment.push_back(*e);
    environment.push_back(const_cast<char*>(size.c_str()));
    environment.push_back(nullptr);
    char* const arguments[] = {const_cast<char*>("test"), const_cast<char*>(filter.c_str()), nullptr};
    int out[2];
    if (pipe(out) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(out[0]);
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        execve("/proc/self/exe", arguments, environment.data());
        _exit(127);
    }
    close(out[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool ended = false; // all it wrote is read
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p {out[0], POLLIN, 0};
        const int r = left.count() > 0 ? poll(&p, 1, int(left.count())) : 0;
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, size_t(n));
        else if (n == 0 || errno != EINTR) {
            ended = n == 0;
            break;
        }
    }
    close(out[0]);
    if (!ended)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testsupport
