/*
 * Follows a growing log by polling its size, reading the new bytes and cutting them into lines
 * until a result line appears. The caller should take currentEnd() before requesting the run and
 * pass it as the offset, so that an earlier run's result is not read as this one's.
 */
#include "app/selftest/SelfTestLogFollower.hpp"

#include <fstream>
#include <system_error>
#include <thread>

namespace velmora {

std::uintmax_t SelfTestLogFollower::currentEnd(const std::filesystem::path& log) {
    std::error_code error;
    const auto size = std::filesystem::file_size(log, error);
    return error ? 0 : size;
}

std::optional<int> SelfTestLogFollower::statusOf(const std::string& line) {
    // A pass must match the whole line, while a failure may have more text after its prefix.
    if (line == passLine) return 0;
    if (line.rfind(failPrefix, 0) == 0) return 1;
    return std::nullopt;
}

std::optional<int> SelfTestLogFollower::follow(const std::filesystem::path& log, std::uintmax_t offset,
                                               std::chrono::milliseconds timeout,
                                               const std::function<void(const std::string&)>& line,
                                               const std::function<void()>& pause) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::uintmax_t read = offset;
    std::string pending;
    for (;;) {
        const auto end = currentEnd(log);
        if (end < read) return std::nullopt;
        if (end > read) {
            std::ifstream file(log, std::ios::binary);
            file.seekg(static_cast<std::streamoff>(read));
            std::string chunk(static_cast<std::size_t>(end - read), '\0');
            file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            // A read may bring fewer bytes than the size promised; advancing by the count received
            // leaves the rest for the next round.
            chunk.resize(static_cast<std::size_t>(file.gcount()));
            read += chunk.size();
            pending += chunk;
            std::size_t newline;
            // Given "ab\ncd", this hands on "ab" and keeps "cd" until its newline arrives.
            while ((newline = pending.find('\n')) != std::string::npos) {
                const std::string text = pending.substr(0, newline);
                pending.erase(0, newline + 1);
                line(text);
                if (const auto status = statusOf(text)) return status;
            }
        }
        // Tested after reading, so even a zero timeout looks at the log once.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        if (pause) {
            pause();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

} // namespace velmora
