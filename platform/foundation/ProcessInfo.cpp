/*
 * Answers questions about the process and its system by reading the password database, /proc, the
 * environment and os-release files. The functions keep no state, so each call reads its source
 * afresh. Most have a fallback or an empty result for a source that gives nothing.
 */
#include "platform/foundation/ProcessInfo.hpp"

#include "platform/foundation/Uuid.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

extern char** environ;

namespace velmora {

std::string ProcessInfo::userName() {
    std::string buffer(4096, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // A zero return alone does not mean success: getpwuid_r also returns 0 when no entry exists
    // and then leaves found null. The strings in entry point into buffer, so the result is copied
    // out before buffer goes.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name) {
        return found->pw_name;
    }
    return std::to_string(geteuid());
}

std::string ProcessInfo::globallyUniqueString() {
    return Uuid::random().uuidString() + "-" + std::to_string(getpid());
}

std::vector<std::string> ProcessInfo::arguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> result;
    std::size_t start = 0;
    // Each argument ends in a null byte: "a\0b\0" gives "a" at 0 and "b" at 2, then start is 4 and
    // the loop stops without an extra empty item. Empty arguments in between are kept.
    while (start < all.size()) {
        const std::size_t end = std::min(all.find('\0', start), all.size());
        result.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

std::map<std::string, std::string> ProcessInfo::environment() {
    std::map<std::string, std::string> result;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        // Splits at the first equals sign, so "A=b=c" gives "A" and "b=c". Entries without one are
        // skipped, and emplace keeps the first of duplicate names.
        if (equals != std::string::npos) result.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return result;
}

std::optional<std::filesystem::path> ProcessInfo::homeDirectory() {
    // A relative or empty HOME is passed over, so the result never depends on the working
    // directory.
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::filesystem::path(home);
    std::string buffer(4096, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/') {
        return std::filesystem::path(found->pw_dir);
    }
    return std::nullopt;
}

std::optional<std::string> ProcessInfo::osReleaseVersionID(std::string_view osRelease) {
    std::size_t start = 0;
    while (start < osRelease.size()) {
        // The last line may lack a newline; min turns npos into the text's end.
        const std::size_t end = std::min(osRelease.find('\n', start), osRelease.size());
        std::string_view line = osRelease.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with("VERSION_ID=")) continue;
        std::string_view value = line.substr(std::string_view("VERSION_ID=").size());
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.remove_suffix(1);
        // The size check keeps a lone quote from counting as both opening and closing: "24.04" in
        // quotes loses both, a single quote character stays.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        if (value.empty()) return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

std::optional<std::string> ProcessInfo::systemVersionID(const std::filesystem::path& sysroot) {
    for (const char* name : {"etc/os-release", "usr/lib/os-release"}) {
        std::ifstream file(sysroot / name, std::ios::binary);
        // Only a file that fails to open leads to the next; one that opens decides the answer,
        // even without a VERSION_ID.
        if (!file) continue;
        std::string text(64 * 1024, '\0');
        file.read(text.data(), static_cast<std::streamsize>(text.size()));
        // A file shorter than the buffer makes read fail, yet gcount still tells how much arrived.
        text.resize(static_cast<std::size_t>(file.gcount()));
        return osReleaseVersionID(text);
    }
    return std::nullopt;
}

} // namespace velmora
