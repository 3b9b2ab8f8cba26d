/*
 * Keeps a bounded list of copy attempts and finds recent runs made up of drops alone; the caller
 * holds the list between calls.
 */
#include "app/capture/CaptureDropPolicy.hpp"

namespace velmora {

std::vector<CaptureDropPolicy::Attempt> CaptureDropPolicy::appending(const Attempt& attempt,
                                                                     std::vector<Attempt> attempts) {
    attempts.push_back(attempt);
    if (attempts.size() > keptAttempts) {
        // With 65 attempts, 65 - 64 = 1 goes from the front, where the oldest are.
        attempts.erase(attempts.begin(), attempts.begin() + static_cast<std::ptrdiff_t>(attempts.size() - keptAttempts));
    }
    return attempts;
}

std::optional<std::size_t> CaptureDropPolicy::silentDropRun(const std::vector<Attempt>& attempts, Date now) {
    std::size_t recent = 0;
    for (const auto& attempt : attempts) {
        const double age = now.timeIntervalSince(attempt.at);
        if (age < 0 || age > window) continue;
        // One kept copy within the window rules out a run, however many drops surround it.
        if (!attempt.dropped) return std::nullopt;
        ++recent;
    }
    if (recent < minimumRun) return std::nullopt;
    return recent;
}

} // namespace velmora
