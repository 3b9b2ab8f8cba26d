#pragma once

// Shell commands a test runs in process groups of its own, so that what they leave running
// (xclip stays behind, in the group it was started in, to serve the copy it made) can be ended
// at the end of the test without touching any other program's: test programs run side by side
// on the same display and each has xclips of its own.

#include "tests/support/PollUntil.hpp"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace velmora::testing {

class OwnProcessGroups {
public:
    // Runs `command` with /bin/sh in a new process group and waits for the shell to end. The
    // status is std::system's: the shell's wait status, or -1 when it could not be started.
    int run(const std::string& command) {
        posix_spawnattr_t attributes;
        if (::posix_spawnattr_init(&attributes) != 0) return -1;
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        ::posix_spawnattr_setpgroup(&attributes, 0);
        std::string shell = "/bin/sh";
        std::string dashC = "-c";
        std::string text = command;
        char* argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
        pid_t pid = 0;
        const int spawned = ::posix_spawn(&pid, shell.c_str(), nullptr, &attributes, argv, environ);
        ::posix_spawnattr_destroy(&attributes);
        if (spawned != 0) return -1;
        // The shell leads its group: the group's id is its pid.
        groups_.push_back(pid);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) return -1;
        }
        return status;
    }

    // Ends what is still running in the groups started here (SIGTERM, then SIGKILL to what
    // outlasts `grace`) and forgets them. False when a member was still running at the end.
    bool endAll(std::chrono::milliseconds grace = std::chrono::seconds(5)) {
        if (groups_.empty()) return true;
        for (const pid_t group : groups_) ::kill(-group, SIGTERM);
        bool ended = pollUntil([this] { return !anyRunning(); }, grace, std::chrono::milliseconds(10));
        if (!ended) {
            for (const pid_t group : groups_) ::kill(-group, SIGKILL);
            ended = pollUntil([this] { return !anyRunning(); }, grace, std::chrono::milliseconds(10));
        }
        groups_.clear();
        return ended;
    }

    // Whether a process of one of the groups started here is running (a process that has ended
    // and waits to be reaped by init no longer holds anything).
    bool anyRunning() const {
        DIR* folder = ::opendir("/proc");
        if (folder == nullptr) return false;
        bool running = false;
        while (const dirent* entry = ::readdir(folder)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (end == entry->d_name || *end != '\0' || pid <= 0) continue;
            std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            // "pid (name) state ppid pgrp ...": the name may hold spaces and parentheses.
            const auto close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream fields(line.substr(close + 1));
            char state = 0;
            long parent = 0;
            long group = 0;
            if (!(fields >> state >> parent >> group) || state == 'Z' || state == 'X') continue;
            for (const pid_t own : groups_) running = running || group == own;
            if (running) break;
        }
        ::closedir(folder);
        return running;
    }

private:
    std::vector<pid_t> groups_;
};

// The groups of the test running in this program.
inline OwnProcessGroups& testProcessGroups() {
    static OwnProcessGroups groups;
    return groups;
}

} // namespace velmora::testing
