/*
 * Restarts the running program through execve with a malloc tunable added to its environment.
 * restartIfUseful() reads the kernel's policy, asks wantsRestart(), then rebuilds the arguments
 * and environment for the new process image. The restarted program finds the tunable in place, so
 * the same check stops a second restart.
 */
#include "platform/runtime/HugePageHeap.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace velmora {

bool HugePageHeap::wantsRestart(std::string_view systemPolicy, const char* tunables) {
    // The kernel puts brackets round the active mode, as in "always [madvise] never"; a policy
    // file that cannot be read gives empty text and so no restart.
    if (systemPolicy.find("[madvise]") == std::string_view::npos) return false;
    // Only the name is searched for, so a value already set, even glibc.malloc.hugetlb=0, is left
    // alone.
    return tunables == nullptr || std::strstr(tunables, "glibc.malloc.hugetlb") == nullptr;
}

std::string HugePageHeap::withHugePageTunable(const char* tunables) {
    if (tunables == nullptr || *tunables == '\0') return hugePageTunable;
    return std::string(tunables) + ":" + hugePageTunable;
}

void HugePageHeap::restartIfUseful() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    std::ifstream policyFile("/sys/kernel/mm/transparent_hugepage/enabled");
    const std::string policy((std::istreambuf_iterator<char>(policyFile)), std::istreambuf_iterator<char>());
    const char* tunables = std::getenv(tunablesVariable);
    if (!wantsRestart(policy, tunables)) return;

    // The arguments as this process got them.
    std::ifstream commandLine("/proc/self/cmdline", std::ios::binary);
    const std::string packed((std::istreambuf_iterator<char>(commandLine)), std::istreambuf_iterator<char>());
    if (packed.empty()) return;
    std::vector<std::string> arguments;
    // A NUL ends each argument, so an empty argument shows up as two NULs in a row and is kept as
    // an empty string.
    for (std::size_t start = 0; start < packed.size();) {
        const std::size_t end = packed.find('\0', start);
        arguments.push_back(packed.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::vector<char*> argv;
    // argv points into these strings, so arguments must not change between here and execve.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::string assignment = std::string(tunablesVariable) + "=" + withHugePageTunable(tunables);
    std::vector<char*> environment;
    const std::size_t nameLength = std::strlen(tunablesVariable);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        // The old assignment is left out because its settings are carried over into the new one;
        // testing for '=' keeps variables whose names merely begin the same way.
        if (std::strncmp(*entry, tunablesVariable, nameLength) == 0 && (*entry)[nameLength] == '=') continue;
        environment.push_back(*entry);
    }
    environment.push_back(assignment.data());
    environment.push_back(nullptr);
    ::execve("/proc/self/exe", argv.data(), environment.data());
    // The restart failed: go on with ordinary pages.
#endif
}

} // namespace velmora
