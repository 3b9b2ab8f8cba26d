#pragma once

#include "platform/foundation/UserDefaults.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// A choice of the "clear copied secrets" delay offered by the Privacy settings:
// after a number of seconds, or never.
class ClipboardAutoClearChoice {
public:
    static constexpr std::array<std::int64_t, 6> presetSeconds{10, 20, 30, 60, 120, 300};

    static ClipboardAutoClearChoice afterSeconds(std::int64_t seconds) { return ClipboardAutoClearChoice(seconds); }
    static ClipboardAutoClearChoice never() { return ClipboardAutoClearChoice(std::nullopt); }

    bool isNever() const { return !seconds_; }
    // The seconds of afterSeconds; none for never.
    std::optional<std::int64_t> seconds() const { return seconds_; }
    // The seconds for afterSeconds, 0 for never.
    std::int64_t id() const { return seconds_.value_or(0); }
    // "Never", "1 minute", "2 minutes", "30 seconds", "90 seconds", …
    std::string label() const;

    // The presets, plus the stored delay (clamped to 5 to 300) when it is none of
    // them and below 300, ascending; then never.
    static std::vector<ClipboardAutoClearChoice> options(std::int64_t storedSeconds);

    // The choice the two settings describe, and the settings a choice writes
    // (choosing never keeps the stored seconds).
    static ClipboardAutoClearChoice stored(const UserDefaults& defaults);
    void store(UserDefaults& defaults) const;

    bool operator==(const ClipboardAutoClearChoice&) const = default;

private:
    explicit ClipboardAutoClearChoice(std::optional<std::int64_t> seconds) : seconds_(seconds) {}
    std::optional<std::int64_t> seconds_;
};

} // namespace velmora
