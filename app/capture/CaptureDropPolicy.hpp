#pragma once

#include "platform/foundation/Dates.hpp"

#include <cstddef>
#include <optional>
#include <vector>

namespace velmora {

// Whether capture is silently losing copies: every copy that ended in a kept
// clip or in an unexplained drop is remembered as an attempt, and an unbroken
// recent run of drops is reported.
struct CaptureDropPolicy {
    struct Attempt {
        Date at;
        bool dropped = false;
        bool operator==(const Attempt&) const = default;
    };

    // Why a rule made extraction return nothing.
    enum class Withholding { markedBySourceApp, password, secret };

    static constexpr std::size_t keptAttempts = 64;
    static constexpr double window = 300;
    static constexpr std::size_t minimumRun = 10;

    // The list with the attempt appended, the oldest dropped beyond 64.
    static std::vector<Attempt> appending(const Attempt& attempt, std::vector<Attempt> attempts);
    // The number of attempts of the last 300 s when there are at least 10 and
    // all of them are drops; attempts dated in the future are left out.
    static std::optional<std::size_t> silentDropRun(const std::vector<Attempt>& attempts, Date now);
};

} // namespace velmora
