// The real program run with a script on its standard input, in a child process: lines are
// written to it and its answers read back one by one, its standard error kept apart. The
// data folder is a scratch folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace pomaria::testing {

class ScriptedGame {
public:
    /// Starts the program with args (after its name) and POMARIA_DATA_DIR=dataFolder;
    /// standard error goes to errorFile.
    ScriptedGame(const std::vector<std::string>& args, const std::string& dataFolder,
                 const std::string& errorFile) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            std::FILE* err = std::fopen(errorFile.c_str(), "w");
            if (err) ::dup2(::fileno(err), 2);
            ::close(in[0]);
            ::close(in[1]);
            ::close(out[0]);
            ::close(out[1]);
            ::setenv("POMARIA_DATA_DIR", dataFolder.c_str(), 1);
            ::setenv("POMARIA_REPORT_URL", "http://127.0.0.1:9/report", 1);
            std::vector<char*> argv;
            std::string program = POMARIA_PROGRAM;
            argv.push_back(program.data());
            std::vector<std::string> copies = args;
            for (auto& a : copies) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }

    ~ScriptedGame() {
        closeInput();
        if (fromChild_ >= 0) ::close(fromChild_);
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ScriptedGame(const ScriptedGame&) = delete;
    ScriptedGame& operator=(const ScriptedGame&) = delete;

    /// Writes one line (a newline is added).
    void send(const std::string& line) {
        std::string text = line + "\n";
        const char* p = text.data();
        size_t left = text.size();
        while (left > 0) {
            ssize_t n = ::write(toChild_, p, left);
            if (n <= 0) return;
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    /// Ends the standard input of the program.
    void closeInput() {
        if (toChild_ >= 0) ::close(toChild_);
        toChild_ = -1;
    }
    /// The next line of standard output, or nothing at its end or after seconds.
    std::optional<std::string> readLine(double seconds = 60) {
        auto until = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (true) {
            size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{fromChild_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char chunk[65536];
            ssize_t n = ::read(fromChild_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    /// Asks one command and returns its answer ("" when none came).
    std::string ask(const std::string& line) {
        send(line);
        return readLine().value_or("");
    }
    /// Every line left on standard output until the program closes it.
    std::vector<std::string> readAll() {
        std::vector<std::string> lines;
        while (auto line = readLine()) lines.push_back(*line);
        return lines;
    }
    /// Waits for the program to end; its exit status (-1 when it was killed or timed out).
    int wait(double seconds = 60) {
        closeInput();
        auto until = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        int status = 0;
        while (std::chrono::steady_clock::now() < until) {
            pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ::usleep(10000);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    bool exited_ = false;
    std::string buffer_;
};

}  // namespace pomaria::testing
