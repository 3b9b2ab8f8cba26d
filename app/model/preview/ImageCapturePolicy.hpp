#pragma once

#include "app/model/ClipboardData.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <cstdint>
#include <set>
#include <string>
#include <variant>

namespace velmora {

// What image data of one copy is kept: none when images are excluded
// ("ExcludeImages"), and at most "MaxImageSize" megabytes otherwise (largest
// alternative representations dropped first, everything when the main image
// alone is over the cap).
struct ImageCapturePolicy {
    struct ImagesExcluded {
        std::int64_t bytes;
        bool operator==(const ImagesExcluded&) const = default;
    };
    struct DroppedAlternates {
        std::int64_t count;
        std::int64_t bytes;
        bool operator==(const DroppedAlternates&) const = default;
    };
    struct ExceedsCap {
        std::int64_t bytes;
        bool operator==(const ExceedsCap&) const = default;
    };
    struct Unchanged {
        bool operator==(const Unchanged&) const = default;
    };
    using Outcome = std::variant<ImagesExcluded, DroppedAlternates, ExceedsCap, Unchanged>;

    static constexpr std::int64_t megabyte = 1024 * 1024;
    static constexpr std::int64_t defaultMaxImageMB = 100;
    static constexpr std::int64_t largestMaxImageMB = 2048;

    static Outcome apply(ClipboardData& data, const std::set<std::string>& imageTypeIdentifiers, std::int64_t maxBytes,
                         bool excludeImages);

    // The cap in bytes: 100 MB when unset or not an integer, 0 (none) below 1, at most 2048 MB.
    static std::int64_t maxImageBytes(const UserDefaults& defaults);
    // The cap in megabytes as the settings show it (legacy defaults read as 100 until migrated).
    static std::int64_t storedMaxImageMB(const UserDefaults& defaults);
    // Moves a legacy default cap (10 or 50) to 100 once; true when the cap changed.
    static bool migrateLegacyDefaultCap(UserDefaults& defaults);

private:
    static void dropAllImages(ClipboardData& data, const std::set<std::string>& siblingKeys);
};

} // namespace velmora
