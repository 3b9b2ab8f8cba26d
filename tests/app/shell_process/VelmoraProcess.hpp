#pragma once

#include "tests/support/PollUntil.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace velmora::testing {

// The real velmora executable in a child process: its environment given
// (over the test's own), its log lines collected for the test to wait on.
class VelmoraProcess {
public:
    VelmoraProcess(const std::string& executable, const std::map<std::string, std::string>& environment,
                   const std::vector<std::string>& arguments = {}) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
        std::map<std::string, std::string> merged;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text(*entry);
            const auto equals = text.find('=');
            if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
        }
        for (const auto& [name, value] : environment) merged[name] = value;
        std::vector<std::string> environmentText;
        for (const auto& [name, value] : merged) environmentText.push_back(name + "=" + value);
        std::vector<std::string> argumentText = {executable};
        argumentText.insert(argumentText.end(), arguments.begin(), arguments.end());

        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(pipeEnds[1], STDOUT_FILENO);
            ::dup2(pipeEnds[1], STDERR_FILENO);
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
            std::vector<char*> argv, envp;
            for (auto& a : argumentText) argv.push_back(a.data());
            argv.push_back(nullptr);
            for (auto& e : environmentText) envp.push_back(e.data());
            envp.push_back(nullptr);
            ::execve(executable.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        ::close(pipeEnds[1]);
        if (::pipe(stopReading_) != 0) throw std::runtime_error("pipe failed");
        reader_ = std::thread([this, fd = pipeEnds[0]] {
            std::string pending;
            char buffer[4096];
            for (;;) {
                // A helper the session started (an accessibility bus, a keyring) may keep the
                // output's write end open after the application is gone: the destructor then
                // stops the reading instead of waiting for an end that never comes.
                pollfd sources[2] = {{fd, POLLIN, 0}, {stopReading_[0], POLLIN, 0}};
                if (::poll(sources, 2, -1) < 0) continue;
                if (sources[1].revents != 0 && (sources[0].revents & (POLLIN | POLLHUP)) == 0) break;
                const auto got = ::read(fd, buffer, sizeof(buffer));
                if (got <= 0) break;
                pending.append(buffer, static_cast<std::size_t>(got));
                std::size_t newline;
                while ((newline = pending.find('\n')) != std::string::npos) {
                    std::lock_guard lock(mutex_);
                    lines_.push_back(pending.substr(0, newline));
                    arrivals_.push_back(std::chrono::steady_clock::now());
                    pending.erase(0, newline + 1);
                    changed_.notify_all();
                }
            }
            ::close(fd);
            std::lock_guard lock(mutex_);
            closed_ = true;
            changed_.notify_all();
        });
    }

    ~VelmoraProcess() {
        if (!exitStatus_) {
            ::kill(pid_, SIGKILL);
            waitForExit(std::chrono::seconds(10));
        }
        {
            // What the process wrote before it ended is read to its end, however long that
            // takes to arrive; only a write end that outlives it is given up on.
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::seconds(10), [this] { return closed_; });
        }
        const char stop = 1;
        [[maybe_unused]] const auto written = ::write(stopReading_[1], &stop, 1);
        if (reader_.joinable()) reader_.join();
        ::close(stopReading_[0]);
        ::close(stopReading_[1]);
    }

    // How many lines so far contain `text`.
    std::size_t count(const std::string& text) const {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& line : lines_) n += line.find(text) != std::string::npos;
        return n;
    }

    // The last line so far that contains `text`, or empty.
    std::string lastLineContaining(const std::string& text) const {
        std::lock_guard lock(mutex_);
        const auto found = std::find_if(lines_.rbegin(), lines_.rend(),
                                        [&](const std::string& line) { return line.find(text) != std::string::npos; });
        return found == lines_.rend() ? std::string() : *found;
    }

    // Waits until at least `times` lines contain `text`.
    bool waitForLine(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(30),
                     std::size_t times = 1) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            std::size_t n = 0;
            for (const auto& line : lines_) n += line.find(text) != std::string::npos;
            return n >= times || closed_;
        }) && countLocked(text) >= times;
    }

    std::string output() const {
        std::lock_guard lock(mutex_);
        std::string all;
        for (const auto& line : lines_) all += line + "\n";
        return all;
    }

    // Every line so far, each after the seconds since the process started when it arrived, so that
    // a failure's output shows where the time went.
    std::string timedOutput() const {
        std::lock_guard lock(mutex_);
        std::string all;
        char stamp[24];
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const std::chrono::duration<double> since = arrivals_[i] - started_;
            std::snprintf(stamp, sizeof(stamp), "%8.1fs ", since.count());
            all += stamp + lines_[i] + "\n";
        }
        return all;
    }

    void signal(int number) const { ::kill(pid_, number); }

    // The exit status, or nullopt when the process did not end in time (or died of a signal: -signal).
    std::optional<int> waitForExit(std::chrono::milliseconds timeout) {
        pollUntil(
            [&] {
                int status = 0;
                if (!exitStatus_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
                    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
                }
                return exitStatus_.has_value();
            },
            timeout, std::chrono::milliseconds(20));
        return exitStatus_;
    }

    pid_t pid() const { return pid_; }

private:
    std::size_t countLocked(const std::string& text) const {
        std::size_t n = 0;
        for (const auto& line : lines_) n += line.find(text) != std::string::npos;
        return n;
    }

    pid_t pid_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::vector<std::chrono::steady_clock::time_point> arrivals_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    bool closed_ = false;
    // Written by the destructor to end the reading.
    int stopReading_[2] = {-1, -1};
    std::optional<int> exitStatus_;
};

} // namespace velmora::testing
