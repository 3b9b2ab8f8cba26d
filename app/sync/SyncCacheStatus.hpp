#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

// A sync backend's local cache of remote records that has outgrown its threshold.
struct CloudKitCacheWarning {
    std::int64_t bytes{};
    std::int64_t thresholdBytes{};
    // The directory that was measured.
    std::filesystem::path directory{};

    bool operator==(const CloudKitCacheWarning&) const = default;
};

// How large a backend's cache of remote records has grown. Holders keep it as an
// optional value: absent means no report has been made.
struct CloudKitCacheStatus {
    struct Oversized {
        CloudKitCacheWarning warning{};
        bool operator==(const Oversized&) const = default;
    };
    struct Unmeasurable {
        std::string reason{};
        bool operator==(const Unmeasurable&) const = default;
    };
    struct Healthy {
        bool operator==(const Healthy&) const = default;
    };
    using Value = std::variant<Oversized, Unmeasurable, Healthy>;

    Value value{Healthy{}};

    static CloudKitCacheStatus oversized(CloudKitCacheWarning warning) { return {Oversized{std::move(warning)}}; }
    static CloudKitCacheStatus unmeasurable(std::string reason) { return {Unmeasurable{std::move(reason)}}; }
    static CloudKitCacheStatus healthy() { return {Healthy{}}; }

    bool operator==(const CloudKitCacheStatus&) const = default;
};

// Cuts `elements` into consecutive chunks of `size` in their order; the last chunk
// holds the remainder. No elements give no chunks. `size` must be positive.
template <typename T>
std::vector<std::vector<T>> chunked(const std::vector<T>& elements, std::size_t size) {
    if (size == 0) throw std::invalid_argument("chunked: the chunk size must be positive");
    std::vector<std::vector<T>> chunks;
    chunks.reserve((elements.size() + size - 1) / size);
    for (std::size_t start = 0; start < elements.size(); start += size) {
        const std::size_t end = std::min(elements.size(), start + size);
        chunks.emplace_back(elements.begin() + static_cast<std::ptrdiff_t>(start),
                            elements.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return chunks;
}

} // namespace velmora
