// The real program run in a child process with a deadline: its arguments, working folder and
// environment, its output collected, and its exit code. Tests name the program with
// POMARIA_PROGRAM.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace pomaria::testing {

namespace fs = std::filesystem;

struct Outcome {
    bool timedOut = false;
    int exitCode = -1;
    std::string output;  // standard output, with standard error unless it has a file
};

struct Child {
    std::vector<std::string> args;  // after the program's name
    fs::path workingFolder;
    std::vector<std::pair<std::string, std::string>> setEnv;
    std::vector<std::string> unsetEnv;
    double deadlineSeconds = 60;
    std::string errorFile;  // where standard error goes; empty: with standard output
};

// Runs the program and collects its output; kills it when it outlives the deadline.
inline Outcome run(const Child& c) {
    Outcome out;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return out;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        if (c.errorFile.empty()) {
            ::dup2(pipeFds[1], 2);
        } else if (std::FILE* err = std::fopen(c.errorFile.c_str(), "w")) {
            ::dup2(::fileno(err), 2);
        }
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        if (!c.workingFolder.empty() && ::chdir(c.workingFolder.c_str()) != 0) ::_exit(126);
        for (const auto& [name, value] : c.setEnv) ::setenv(name.c_str(), value.c_str(), 1);
        for (const auto& name : c.unsetEnv) ::unsetenv(name.c_str());
        std::vector<char*> argv;
        std::string program = POMARIA_PROGRAM;
        argv.push_back(program.data());
        std::vector<std::string> args = c.args;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(c.deadlineSeconds));
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            out.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        out.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!out.timedOut && WIFEXITED(status)) out.exitCode = WEXITSTATUS(status);
    return out;
}

}  // namespace pomaria::testing
