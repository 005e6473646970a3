// An X server of a test's own: Xvfb started on a free display number, which it reports through
// a pipe, and kept from resetting when its last client leaves. Servers are started one at a time across all test processes: two started at the same
// moment can both take one display number, and a program then talks to the other test's server.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace kq5::test {

class PrivateXServer {
public:
    PrivateXServer() = default;
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    ~PrivateXServer() { Stop(); }

    bool Start()
    {
        const int lock = open("/tmp/.kq5-test-x-server.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock >= 0) flock(lock, LOCK_EX);
        const bool started = StartUnlocked();
        if (lock >= 0) close(lock);
        return started;
    }
    // Ends the server; SIGKILL takes the display away as a crash of the server would. A server
    // still there a few seconds after the signal (an X server can miss a termination request
    // that lands just before it sleeps) is killed, and the test's error output says so.
    void Stop(int signal = SIGTERM)
    {
        if (pid_ > 0) {
            kill(pid_, signal);
            if (!Reaped(kEndSeconds)) {
                std::fprintf(stderr, "Xvfb %d on %s was still running %d s after signal %d: killed\n",
                             static_cast<int>(pid_), display_.c_str(), kEndSeconds, signal);
                kill(pid_, SIGKILL);
                if (!Reaped(kEndSeconds))
                    std::fprintf(stderr, "Xvfb %d did not end even when killed; left behind\n", static_cast<int>(pid_));
            }
        }
        pid_ = -1;
    }
    const std::string& Display() const { return display_; }
    pid_t Pid() const { return pid_; }

private:
    static constexpr int kEndSeconds = 5;

    // True once the server has ended and been reaped, waiting at most that long.
    bool Reaped(int seconds)
    {
        for (int waited = 0; waited <= seconds * 50; ++waited) {
            const pid_t gone = waitpid(pid_, nullptr, WNOHANG);
            if (gone == pid_ || (gone < 0 && errno == ECHILD)) return true;
            usleep(20000);
        }
        return false;
    }

    bool StartUnlocked()
    {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            const std::string fd = std::to_string(fds[1]);
            // -noreset: a server whose last client leaves resets and refuses connections
            // meanwhile, and a journey's own look at the screen may be that last client just
            // before the program connects.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            return false;
        }
        // The number comes at once from a server that starts; one that hangs is not waited on.
        std::string number;
        char c = 0;
        pollfd ready{fds[0], POLLIN, 0};
        while (poll(&ready, 1, kEndSeconds * 1000 * 4) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) {
            Stop(SIGKILL);
            return false;
        }
        display_ = ":" + number;
        return true;
    }

    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace kq5::test
