#pragma once

#include "core/history/HistoryStoreEnvelope.hpp"
#include "platform/foundation/Bytes.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The ids of the clips the popup lists first (pinned ones included), in the
// popup's order, kept sealed in the store's store_info table under
// HistoryStore::launchPageKey. The
// launch reads these rows before the rest so that the popup has its first page
// while every other header row is still being opened.
//
// The record is only ever as new as the store: every write transaction of the
// store except the one that writes it removes it (HistoryStore), so a record
// that is there names exactly the first page of the rows the store holds. A
// missing or unreadable record costs the early page, never a wrong one.
class HistoryLaunchPage {
public:
    // Associated data of the sealed record; never changes (a new format gets a new label).
    static constexpr std::string_view label{"velmora.history.launch-page.v1"};
    // How many clips the record names at most: the popup's first page and more.
    static constexpr std::size_t maxIDs = 200;

    HistoryLaunchPage() = delete;

    // Seals the first `maxIDs` ids.
    static Bytes seal(const std::vector<std::string>& ids, const HistoryStoreEnvelope::SealFunction& seal);
    // Throws when the record does not open or is not a list of non-empty ids.
    static std::vector<std::string> open(std::span<const std::uint8_t> sealed,
                                         const HistoryStoreEnvelope::OpenFunction& open);
};

} // namespace velmora
