/*
 * Names the kinds of sync transport, converts them to and from text, and defines the result of a
 * reachability probe.
 */
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

enum class SyncTransportKind { cloudKit, webDAV, multipeer, velmoraAccount };

struct SyncTransportKinds {
    // fromRawValue searches this list alone, so a kind left out of it could be written as text but
    // not read back.
    static constexpr std::array<SyncTransportKind, 4> allCases{SyncTransportKind::cloudKit, SyncTransportKind::webDAV,
                                                               SyncTransportKind::multipeer,
                                                               SyncTransportKind::velmoraAccount};
    static std::string_view rawValue(SyncTransportKind kind) {
        switch (kind) {
        case SyncTransportKind::cloudKit:
            return "cloudKit";
        case SyncTransportKind::webDAV:
            return "webDAV";
        case SyncTransportKind::multipeer:
            return "multipeer";
        case SyncTransportKind::velmoraAccount:
            return "velmoraAccount";
        }
        // Reached only by a value outside the enum.
        return {};
    }
    // Nothing for a string that names no kind.
    static std::optional<SyncTransportKind> fromRawValue(std::string_view text) {
        for (auto kind : allCases) {
            // The match is exact and case-sensitive: "webDAV" is found, "webdav" is not.
            if (rawValue(kind) == text) return kind;
        }
        return std::nullopt;
    }
};

// The answer to a reachability probe.
struct SyncTransportHealth {
    bool isReachable{};
    // VelmoraSyncTransport::ping sets this, in seconds, when the probe succeeds, and sets detail
    // instead when it fails.
    std::optional<double> latency{};
    std::optional<std::string> detail{};

    bool operator==(const SyncTransportHealth&) const = default;
};

} // namespace velmora
